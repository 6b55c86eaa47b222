korvane_sources(${KORVANE_TEST_TARGET}
  canvas_label_engine_test.cpp
  label_media_test.cpp)
