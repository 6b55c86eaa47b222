# The customer account screen: its ledger, the installment block and the debt and payment dialogs.
korvane_sources(korvane_ui
  customer_amount_text.h
  customer_details_dialogs.h customer_details_dialogs.cpp
  customer_details_page.h customer_details_page.cpp
  customer_installment_section.h customer_installment_section.cpp
  customer_ledger_view.h customer_ledger_view.cpp)
