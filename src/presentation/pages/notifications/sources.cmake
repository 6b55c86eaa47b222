# The notification settings: the sheet with its SMS and WhatsApp tabs, the template list and
# editor, and the WhatsApp pairing dialog.
korvane_sources(korvane_ui
  evolution_qr_dialog.h evolution_qr_dialog.cpp
  sms_edit_template_dialog.h sms_edit_template_dialog.cpp
  sms_templates_section.h sms_templates_section.cpp
  sms_settings_sheet.h sms_settings_sheet.cpp
  sms_settings_sheet_services.h sms_settings_sheet_services.cpp)
