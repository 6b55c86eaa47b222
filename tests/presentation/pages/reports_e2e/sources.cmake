korvane_sources(${KORVANE_TEST_TARGET} reports_e2e_test.cpp)
