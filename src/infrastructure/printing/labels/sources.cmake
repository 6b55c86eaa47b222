korvane_sources(korvane_core
  tspl_command_stream.h tspl_command_stream.cpp)
