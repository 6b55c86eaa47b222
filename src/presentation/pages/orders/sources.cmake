# The order detail screen with its return dialog, and its payment dialogs: the delivery cash-out
# sheet and the payment dialog.
korvane_sources(korvane_ui
  order_detail_rules.h order_detail_rules.cpp
  order_details_page.h order_details_page.cpp
  order_return_dialog.h order_return_dialog.cpp
  delivery_cash_out_sheet.h delivery_cash_out_sheet.cpp
  order_payment_dialog.h order_payment_dialog.cpp)
