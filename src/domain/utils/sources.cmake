korvane_sources(korvane_core
  flexible_date_time.h flexible_date_time.cpp
  number_text.h number_text.cpp)
