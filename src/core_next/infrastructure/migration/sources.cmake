korvane_sources(korvane_core
  migration_bridge_support.h migration_bridge_support.cpp)
