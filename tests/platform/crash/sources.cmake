korvane_sources(${KORVANE_TEST_TARGET} crash_reporter_test.cpp)
