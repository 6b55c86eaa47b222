korvane_sources(korvane_platform app_error.h)
