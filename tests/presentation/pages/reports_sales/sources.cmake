korvane_sources(${KORVANE_TEST_TARGET} reports_sales_tab_test.cpp)
