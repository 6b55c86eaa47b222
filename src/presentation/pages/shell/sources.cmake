korvane_sources(korvane_ui pos_nav_bar.h pos_nav_bar.cpp app_shell.h app_shell.cpp
  print_queue_notices.h print_queue_notices.cpp)
