korvane_sources(${KORVANE_TEST_TARGET} customer_path_test.cpp)
