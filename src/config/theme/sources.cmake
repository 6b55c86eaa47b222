korvane_sources(korvane_core
  app_colors.h
  app_text_style.h app_text_style.cpp
  app_theme.h app_theme.cpp)
