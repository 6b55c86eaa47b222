korvane_sources(${KORVANE_TEST_TARGET} sale_scan_test.cpp)
