korvane_sources(${KORVANE_TEST_TARGET} scanner_stream_test.cpp)
