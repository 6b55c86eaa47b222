# The order detail screen's payment dialogs: the delivery cash-out sheet and the payment dialog.
korvane_sources(korvane_ui
  delivery_cash_out_sheet.h delivery_cash_out_sheet.cpp
  order_payment_dialog.h order_payment_dialog.cpp
  order_payment_flow.h order_payment_flow.cpp)
