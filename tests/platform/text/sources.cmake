korvane_sources(${KORVANE_TEST_TARGET} text_decoding_test.cpp)
