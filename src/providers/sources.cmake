korvane_sources(korvane_ui
  database_providers.h
  auth_providers.h
  audit_providers.h
  network_providers.h
  settings_providers.h
  settings_notifier.h
  settings_notifier.cpp)
korvane_sources(korvane_ui repository_providers.h)
korvane_sources(korvane_ui
  preferences_providers.h core_service_providers.h telemetry_bridge.h telemetry_bridge.cpp
  router_providers.h app_bootstrap.h app_bootstrap.cpp)
