korvane_sources(${KORVANE_TEST_TARGET} main_window_test.cpp korvane_application_test.cpp
  my_app_test.cpp app_entry_test.cpp)
