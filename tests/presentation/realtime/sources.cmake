korvane_sources(${KORVANE_TEST_TARGET}
  ../../infrastructure/realtime/realtime_double.h
  ../../infrastructure/realtime/realtime_double.cpp
  realtime_status_indicator_test.cpp
  realtime_shell_test.cpp)
