korvane_sources(korvane_ui dialog_task.h dialog_task.cpp desktop_file_picker.h
                desktop_file_picker.cpp desktop_file_sharer.h desktop_file_sharer.cpp)
korvane_sources(korvane_ui export_bottom_sheet.h export_bottom_sheet.cpp)
# The cashier's word on a card attempt the terminal never decided.
korvane_sources(korvane_ui card_charge_question.h card_charge_question.cpp)
# The shared kit every screen builds on.
korvane_sources(korvane_ui
  kit_icon.h kit_icon.cpp kit_flow_layout.h kit_flow_layout.cpp kit_painting.h kit_painting.cpp kit_text.h kit_text.cpp
  korvane_surface.h korvane_surface.cpp korvane_section_header.h korvane_section_header.cpp
  korvane_status_badge.h korvane_status_badge.cpp korvane_chip.h korvane_chip.cpp
  korvane_switch.h korvane_switch.cpp circular_progress.h circular_progress.cpp
  host_overlay.h host_overlay.cpp bottom_sheet.h bottom_sheet.cpp
  overlay_dialog.h overlay_dialog.cpp
  app_notification.h app_notification_host.h app_notification_host.cpp
  notification_banner.h notification_banner.cpp
  decimal_field.h decimal_field.cpp money_field.h money_field.cpp
  quantity_field.h quantity_field.cpp keypad.h keypad.cpp
  paged_list_controller.h paged_list_controller.cpp responsive_switch.h responsive_switch.cpp
  list_page_area.h list_page_area.cpp search_pause.h search_pause.cpp
  pos_header.h pos_header.cpp pos_filter_bar.h pos_filter_bar.cpp coalesced_call.h
  step_bar.h step_bar.cpp step_indicator.h step_indicator.cpp
  max_width_box.h max_width_box.cpp full_screen_settings_page.h full_screen_settings_page.cpp
  ios_divider.h ios_divider.cpp settings_page_ui_helpers.h settings_page_ui_helpers.cpp
  error_fallback_card.h error_fallback_card.cpp
  cutoff_maintenance_banner.h cutoff_maintenance_banner.cpp
  barcode_scan_buffer.h barcode_scan_buffer.cpp keyboard_wedge_scanner.h keyboard_wedge_scanner.cpp
  scanner_stream_publisher.h scanner_stream_publisher.cpp
  pos_page_layout.h pos_page_layout.cpp
  permission_denied_dialog.h permission_denied_dialog.cpp)
# The payment dialogs of the counter sale and the order wizard.
korvane_sources(korvane_ui cash_payment_dialog.h cash_payment_dialog.cpp
  discount_dialog.h discount_dialog.cpp)
korvane_sources(korvane_ui
  product_image_locator.h product_image_locator.cpp
  product_image.h product_image.cpp
  product_image_painter.h product_image_painter.cpp)
# Pieces of the administrator's pages that other screens use too.
korvane_sources(korvane_ui
  confirm_dialog.h confirm_dialog.cpp permission_access.h permission_access.cpp
  date_range_picker.h date_range_picker.cpp access_gate.h access_gate.cpp
  kit_scroll_area.h kit_scroll_area.cpp pull_to_refresh.h pull_to_refresh.cpp kit_motion.h kit_motion.cpp kit_wheel.h kit_wheel.cpp
  kit_form.h kit_form.cpp kit_button.h kit_button.cpp)
korvane_sources(korvane_ui korvane_empty_state.h korvane_empty_state.cpp)
# The phone entry of the customer screens.
korvane_sources(korvane_ui country_code_picker.h country_code_picker.cpp
  customer_entry_fields.h customer_entry_fields.cpp
  customer_duplicate_dialog.h customer_duplicate_dialog.cpp
  customer_picker_widget.h customer_picker_widget.cpp search_field.h search_field.cpp)
# The payment and filter pieces the counter sale and the order wizard share.
korvane_sources(korvane_ui karma_payment_summary_bar.h karma_payment_summary_bar.cpp
  product_filter_sort_dialog.h product_filter_sort_dialog.cpp)
# The sync status chip and its details and conflict sheets.
korvane_sources(korvane_ui sync_status_badge.h sync_status_badge.cpp sync_sheets.h sync_sheets.cpp)
korvane_sources(korvane_ui realtime_status_indicator.h realtime_status_indicator.cpp)
# Text shaped once for painters that draw the same words on every repaint.
korvane_sources(korvane_ui laid_out_text.h laid_out_text.cpp)
