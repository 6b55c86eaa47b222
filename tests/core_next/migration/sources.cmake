korvane_sources(${KORVANE_TEST_TARGET}
  migration_financial_step_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET}
  core_next_bootstrap_coordinator_test.cpp
  migration_reconciliation_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET}
  migration_bridge_engine_test.cpp)
