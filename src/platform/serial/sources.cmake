korvane_sources(korvane_platform serial_port.h serial_port.cpp)
