korvane_sources(${KORVANE_TEST_TARGET} json_test.cpp)
