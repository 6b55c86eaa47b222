korvane_sources(${KORVANE_TEST_TARGET} customer_statement_test.cpp file_saver_helper_test.cpp)
