korvane_sources(${KORVANE_TEST_TARGET} orders_page_test.cpp scan_to_open_test.cpp)
