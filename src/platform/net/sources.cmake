korvane_sources(korvane_platform stream_close.h stream_close.cpp)
