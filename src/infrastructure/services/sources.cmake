korvane_sources(korvane_core
  remote_config_service.h remote_config_service.cpp
  telemetry_upload_service.h telemetry_upload_service.cpp
  audit_log_service.h audit_log_service.cpp
  dataset_loader_service.h dataset_loader_service.cpp)
