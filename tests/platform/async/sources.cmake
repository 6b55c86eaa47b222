korvane_sources(${KORVANE_TEST_TARGET} async_test.cpp)
