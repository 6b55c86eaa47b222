korvane_sources(${KORVANE_TEST_TARGET} shell_test.cpp)
