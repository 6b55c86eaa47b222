korvane_sources(korvane_core
  database_exceptions.h
  sql_value.h sql_value.cpp
  database_files.h database_files.cpp
  database_storage_support.h database_storage_support.cpp
  database_opening.h database_opening.cpp
  local_database.h local_database.cpp
  database_manager.h database_manager.cpp
  db_executor.h db_executor.cpp
  db_gateway.h
  db_gateway_impl.h db_gateway_impl.cpp
  cutoff_write_permission.h cutoff_write_permission.cpp
  crash_recovery_manager.h crash_recovery_manager.cpp
  data_reset_service.h data_reset_service.cpp
  integrity_check_service.h integrity_check_service.cpp
  async_lock.h async_lock.cpp
  audit_logger.h audit_logger.cpp)
