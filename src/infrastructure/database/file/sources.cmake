korvane_sources(korvane_core
  database_files.h database_files.cpp
  database_file_checks.h database_file_checks.cpp
  checked_file.h checked_file.cpp
  opening_repairs.h opening_repairs.cpp
  database_opening.h database_opening.cpp
  background_log_fold.h background_log_fold.cpp
  database_manager.h database_manager.cpp
  crash_recovery_manager.h crash_recovery_manager.cpp
  data_reset_service.h data_reset_service.cpp
  integrity_check_service.h integrity_check_service.cpp)
