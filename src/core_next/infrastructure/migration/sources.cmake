korvane_sources(korvane_core
  migration/migration_bridge_support.h migration/migration_bridge_support.cpp)
