korvane_sources(${KORVANE_TEST_TARGET} report_components_test.cpp)
