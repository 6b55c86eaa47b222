korvane_sources(${KORVANE_TEST_TARGET}
  migration_financial_step_test.cpp)
