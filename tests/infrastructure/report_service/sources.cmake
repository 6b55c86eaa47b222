korvane_sources(${KORVANE_TEST_TARGET} sqlite_dashboard_repository_test.cpp)
