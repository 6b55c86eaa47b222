korvane_sources(${KORVANE_TEST_TARGET}
  pos_frame_test.cpp)
