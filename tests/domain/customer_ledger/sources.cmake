korvane_sources(${KORVANE_TEST_TARGET} customer_ledger_model_test.cpp)
