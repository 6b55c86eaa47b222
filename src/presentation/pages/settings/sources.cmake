# The settings hub, the business information sheet, the backup screen and the catalogue import.
korvane_sources(korvane_ui
  settings_menu.h settings_menu.cpp
  settings_page.h settings_page.cpp
  business_info_sheet.h business_info_sheet.cpp
  backup_manage_page.h backup_manage_page.cpp
  catalog_import_wizard_page.h catalog_import_wizard_page.cpp)
