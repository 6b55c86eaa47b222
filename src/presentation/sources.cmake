korvane_sources(korvane_ui
  korvane_application.h korvane_application.cpp
  app_theme_installer.h app_theme_installer.cpp
  app_pages.h app_pages.cpp
  page_stack.h page_stack.cpp router_view.h router_view.cpp
  my_app.h my_app.cpp
  app_entry.h app_entry.cpp)
