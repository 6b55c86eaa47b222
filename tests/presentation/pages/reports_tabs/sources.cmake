korvane_sources(${KORVANE_TEST_TARGET} reports_tabs_test.cpp)
