korvane_sources(korvane_ui
  database_providers.h
  auth_providers.h
  app_auth_notifier.h
  app_auth_notifier.cpp
  audit_providers.h
  network_providers.h
  settings_providers.h
  settings_notifier.h
  settings_notifier.cpp
  telemetry_providers.h)
korvane_sources(korvane_ui repository_providers.h)
