korvane_sources(korvane_ui pos_nav_bar.h pos_nav_bar.cpp app_shell.h app_shell.cpp)
