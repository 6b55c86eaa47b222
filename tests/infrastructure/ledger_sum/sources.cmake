korvane_sources(${KORVANE_TEST_TARGET}
  ledger_sum_test.cpp
)
