korvane_sources(korvane_core
  migration_bridge_support.h migration_bridge_support.cpp
  migration_catalog_step.h migration_catalog_step.cpp
  migration_sales_step.h migration_sales_step.cpp
  migration_completion_step.h migration_completion_step.cpp
  migration_bridge_engine.h migration_bridge_engine.cpp)
korvane_sources(korvane_core
  migration_financial_step.h migration_financial_step.cpp)
korvane_sources(korvane_core
  migration_runner.h
  migration_reconciliation.h migration_reconciliation.cpp
  core_next_bootstrap_coordinator.h core_next_bootstrap_coordinator.cpp)
