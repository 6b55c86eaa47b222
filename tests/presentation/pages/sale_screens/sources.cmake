korvane_sources(${KORVANE_TEST_TARGET} sale_screens_test.cpp)
