korvane_sources(korvane_ui
  database_providers.h
  auth_providers.h
  audit_providers.h
  network_providers.h
  settings_providers.h
  settings_notifier.h
  settings_notifier.cpp)
korvane_sources(korvane_ui repository_providers.h)
korvane_sources(korvane_ui recovery_providers.h)
