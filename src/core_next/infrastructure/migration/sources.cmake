korvane_sources(korvane_core
  migration_bridge_support.h migration_bridge_support.cpp)
korvane_sources(korvane_core
  migration_financial_step.h migration_financial_step.cpp)
