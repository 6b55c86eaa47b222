korvane_sources(korvane_core
  app_colors.h
  app_typography.h app_typography.cpp
  app_theme.h app_theme.cpp)
