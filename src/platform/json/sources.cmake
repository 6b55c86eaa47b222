korvane_sources(korvane_platform json.h json.cpp)
