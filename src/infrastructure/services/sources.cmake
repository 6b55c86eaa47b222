korvane_sources(korvane_core
  remote_config_service.h remote_config_service.cpp
  telemetry_upload_service.h telemetry_upload_service.cpp
  audit_log_service.h audit_log_service.cpp)
korvane_sources(korvane_core
  product_image_files.h product_image_files.cpp
  product_image_peer_service.h product_image_peer_service.cpp)
