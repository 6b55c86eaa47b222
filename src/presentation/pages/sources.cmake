korvane_sources(korvane_ui
  splash_painting.h splash_painting.cpp branded_splash_screen.h branded_splash_screen.cpp
  placeholder_page.h placeholder_page.cpp route_error_page.h route_error_page.cpp
  tab_page_frame.h tab_page_frame.cpp detail_screen.h detail_screen.cpp)
