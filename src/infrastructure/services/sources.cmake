korvane_sources(korvane_core
  remote_config_service.h remote_config_service.cpp)
