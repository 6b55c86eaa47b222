korvane_sources(${KORVANE_TEST_TARGET} orders_page_test.cpp)
