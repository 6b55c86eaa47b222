korvane_sources(korvane_core
  database_exceptions.h
  sql_value.h sql_value.cpp
  statement_columns.h
  local_database.h local_database.cpp
  row_rewrite_watch.h row_rewrite_watch.cpp
  db_executor.h db_executor.cpp
  db_gateway.h
  db_gateway_impl.h db_gateway_impl.cpp
  cutoff_write_permission.h cutoff_write_permission.cpp
  read_connection_pool.h read_connection_pool.cpp
  report_read_connection.h report_read_connection.cpp
  worker_writes.h worker_writes.cpp)
