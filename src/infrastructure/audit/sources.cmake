korvane_sources(korvane_core audit_log_service.h audit_log_service.cpp audit_logger.h
  audit_logger.cpp)
