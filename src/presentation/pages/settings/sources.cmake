# The settings hub and the business information sheet.
korvane_sources(korvane_ui
  settings_menu.h settings_menu.cpp
  settings_page.h settings_page.cpp
  business_info_sheet.h business_info_sheet.cpp)
