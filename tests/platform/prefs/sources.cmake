korvane_sources(${KORVANE_TEST_TARGET} preferences_test.cpp)
