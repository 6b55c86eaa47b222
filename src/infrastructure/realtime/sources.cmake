korvane_sources(korvane_core
  broadcast_stream.h
  realtime_message.h realtime_message.cpp
  realtime_timers.h realtime_timers.cpp
  web_socket_manager.h web_socket_manager.cpp
  connection_manager.h connection_manager.cpp)
