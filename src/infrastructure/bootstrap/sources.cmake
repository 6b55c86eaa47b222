korvane_sources(korvane_core
  startup_diagnostics_result.h startup_diagnostics.h startup_diagnostics.cpp)
