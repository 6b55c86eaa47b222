korvane_sources(${KORVANE_TEST_TARGET}
  realtime_status_indicator_test.cpp
  realtime_shell_test.cpp)
