korvane_sources(korvane_platform clock.h clock.cpp)
