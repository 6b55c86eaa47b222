korvane_sources(korvane_core
  remote_config_service.h remote_config_service.cpp)
korvane_sources(korvane_core audit_log_service.h audit_log_service.cpp)
