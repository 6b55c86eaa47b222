korvane_sources(${KORVANE_TEST_TARGET} stream_close_test.cpp)
