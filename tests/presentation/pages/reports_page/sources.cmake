korvane_sources(${KORVANE_TEST_TARGET} reports_page_test.cpp)
