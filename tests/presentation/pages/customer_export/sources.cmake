korvane_sources(${KORVANE_TEST_TARGET} customer_export_e2e_test.cpp)
