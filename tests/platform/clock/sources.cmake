korvane_sources(${KORVANE_TEST_TARGET} clock_test.cpp)
