korvane_sources(${KORVANE_TEST_TARGET}
  device_draft_test.cpp device_editor_test.cpp)
