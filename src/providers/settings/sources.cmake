korvane_sources(korvane_core settings_notifier.h settings_notifier.cpp settings_providers.h
  settings_providers.cpp)
