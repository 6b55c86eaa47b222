korvane_sources(korvane_core
  checked_clamp.h
  math_engine.h math_engine.cpp
  number_formatting.h number_formatting.cpp
  pagination_service.h
  safe_money.h safe_money.cpp)
