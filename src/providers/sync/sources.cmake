korvane_sources(korvane_core full_sync_providers.h full_sync_providers.cpp realtime_providers.h
  realtime_providers.cpp sync_error_humanizer.h sync_error_humanizer.cpp sync_notifier.h
  sync_notifier.cpp sync_providers.h sync_providers.cpp sync_refresh_groups.h
  sync_refresh_groups.cpp sync_trigger_providers.h sync_trigger_providers.cpp)
