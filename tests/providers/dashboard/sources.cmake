korvane_sources(${KORVANE_TEST_TARGET} dashboard_provider_test.cpp report_controller_test.cpp)
