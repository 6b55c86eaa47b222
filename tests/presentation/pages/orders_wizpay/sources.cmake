korvane_sources(${KORVANE_TEST_TARGET} placeholder_test.cpp)
