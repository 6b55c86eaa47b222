# The installment block of a customer's account screen and its debt and payment dialogs.
korvane_sources(korvane_ui
  customer_amount_text.h
  customer_details_dialogs.h customer_details_dialogs.cpp
  customer_installment_section.h customer_installment_section.cpp)
