korvane_sources(${KORVANE_TEST_TARGET}
  escpos_codecs_test.cpp)
