korvane_sources(korvane_platform http_head.h http_head.cpp)
