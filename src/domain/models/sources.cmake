korvane_sources(korvane_core
  app_exception.h app_exception.cpp
  app_state.h
  money_cents.h money_cents.cpp
  settings.h settings.cpp)
