# The about page and the support request page of the settings.
korvane_sources(korvane_ui
  about_page.h about_page.cpp
  support_page.h support_page.cpp)
