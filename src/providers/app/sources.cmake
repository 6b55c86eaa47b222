korvane_sources(korvane_core app_bootstrap.h app_bootstrap.cpp app_restart_providers.h
  app_restart_providers.cpp background_warm_up.h background_warm_up.cpp
  core_next_migration_providers.h core_next_migration_providers.cpp core_next_routing_overrides.h
  core_next_routing_overrides.cpp core_service_providers.h core_service_providers.cpp
  database_providers.h database_providers.cpp link_opener_providers.h link_opener_providers.cpp
  network_providers.h network_providers.cpp preferences_providers.h preferences_providers.cpp
  provider_helpers.h repository_providers.h repository_providers.cpp router_providers.h
  router_providers.cpp shell_providers.h shell_providers.cpp telemetry_bridge.h
  telemetry_bridge.cpp update_providers.h update_providers.cpp)
