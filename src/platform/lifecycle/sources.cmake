korvane_sources(korvane_platform app_lifecycle.h app_lifecycle.cpp)
