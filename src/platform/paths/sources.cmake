korvane_sources(korvane_platform app_paths.h app_paths.cpp)
