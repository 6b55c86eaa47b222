# The administrator's pages: audit centre, user management, recovery centre.
korvane_sources(korvane_ui
  audit_event_list_model.h audit_event_list_model.cpp
  audit_event_card_delegate.h audit_event_card_delegate.cpp
  audit_event_detail_dialog.h audit_event_detail_dialog.cpp
  audit_center_page.h audit_center_page.cpp
  user_role_labels.h user_role_labels.cpp
  permission_sheet.h permission_sheet.cpp
  user_form_dialog.h user_form_dialog.cpp
  user_management_page.h user_management_page.cpp
  recovery_item_list_model.h recovery_item_list_model.cpp
  recovery_item_card_delegate.h recovery_item_card_delegate.cpp
  recovery_center_page.h recovery_center_page.cpp)
korvane_sources(korvane_ui admin_page.h admin_page.cpp)
