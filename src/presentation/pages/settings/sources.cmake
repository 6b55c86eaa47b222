# The settings hub, the business information sheet, the backup screen, the catalogue import, the
# data transfer screen with the catalogue export and the contact import.
korvane_sources(korvane_ui
  settings_menu.h settings_menu.cpp
  settings_page.h settings_page.cpp
  business_info_sheet.h business_info_sheet.cpp
  backup_manage_page.h backup_manage_page.cpp
  catalog_import_wizard_page.h catalog_import_wizard_page.cpp
  contact_import_page.h contact_import_page.cpp
  data_transfer_page.h data_transfer_page.cpp
  export_progress_dialog.h export_progress_dialog.cpp)
