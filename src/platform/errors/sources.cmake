korvane_sources(korvane_platform app_error.h diagnostics.h diagnostics.cpp)
