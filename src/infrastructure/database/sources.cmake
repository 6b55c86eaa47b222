korvane_sources(korvane_core
  database_exceptions.h
  sql_value.h sql_value.cpp
  database_files.h database_files.cpp
  database_storage_support.h database_storage_support.cpp
  database_opening.h database_opening.cpp
  database_manager.h database_manager.cpp
  db_executor.h db_executor.cpp
  db_gateway.h
  db_gateway_impl.h db_gateway_impl.cpp
  cutoff_write_permission.h cutoff_write_permission.cpp
  async_lock.h async_lock.cpp
  audit_logger.h audit_logger.cpp)
