korvane_sources(${KORVANE_TEST_TARGET} printer_sink_decoder_test.cpp)
