# The customer account screen: its ledger, the installment block and the debt and payment dialogs.
korvane_sources(korvane_ui
  customer_details_dialogs.h customer_details_dialogs.cpp
  customer_details_page.h customer_details_page.cpp
  customer_installment_section.h customer_installment_section.cpp
  customer_ledger_view.h customer_ledger_view.cpp)
korvane_sources(korvane_ui customer_form_page.h customer_form_page.cpp)
korvane_sources(korvane_ui
  customer_card.h customer_card.cpp
  customer_list_sheets.h customer_list_sheets.cpp
  customers_page.h customers_page.cpp)
korvane_sources(korvane_ui debt_reminder_dialog.h debt_reminder_dialog.cpp)
korvane_sources(korvane_ui
  collection_page.h collection_page.cpp
  fast_collection_bottom_sheet.h fast_collection_bottom_sheet.cpp)
