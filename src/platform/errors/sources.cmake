korvane_sources(korvane_platform
  app_error.h diagnostics.h diagnostics.cpp format_error.h type_error.h)
