korvane_sources(${KORVANE_TEST_TARGET}
  update_dialog_fixture.h
  update_dialog_test.cpp
  update_end_to_end_test.cpp
  update_screenshots_test.cpp)
