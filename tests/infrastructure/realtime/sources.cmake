korvane_sources(${KORVANE_TEST_TARGET}
  realtime_double.h realtime_double.cpp
  realtime_message_test.cpp
  realtime_timers_test.cpp
  web_socket_manager_test.cpp
  connection_manager_test.cpp
  realtime_auto_sync_test.cpp)
