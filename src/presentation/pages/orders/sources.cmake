# The order wizard: its shared state, its frame and the parts it is assembled from.
korvane_sources(korvane_ui
  order_creation_dialog_state.h order_creation_dialog_state.cpp
  order_creation_dialog.h order_creation_dialog.cpp
  order_wizard_parts.h order_wizard_parts.cpp)
# The wizard's step header, customer step and inline quantity box.
korvane_sources(korvane_ui
  order_wizard_stepper.h order_wizard_stepper.cpp
  order_wizard_customer_step.h order_wizard_customer_step.cpp
  order_wizard_quantity_field.h order_wizard_quantity_field.cpp)

# The order detail screen's payment dialogs: the delivery cash-out sheet and the payment dialog.

# The order detail screen with its return dialog, and its payment dialogs: the delivery cash-out
# sheet and the payment dialog.
korvane_sources(korvane_ui
  order_detail_rules.h order_detail_rules.cpp
  order_details_page.h order_details_page.cpp
  order_return_dialog.h order_return_dialog.cpp
  delivery_cash_out_sheet.h delivery_cash_out_sheet.cpp
  order_payment_dialog.h order_payment_dialog.cpp
  order_payment_flow.h order_payment_flow.cpp)

# The orders tab: its list parts (day groups, cards, badges, the selection bar) and the page.
korvane_sources(korvane_ui
  orders_list_parts.h orders_list_parts.cpp
  orders_page.h orders_page.cpp)
# Opening an order or a sale from a scanned or typed code.
korvane_sources(korvane_ui
  scan_to_open_dialog.h scan_to_open_dialog.cpp)
# The wizard's product and cart steps, its scans and kilogram entry.
korvane_sources(korvane_ui
  order_wizard_line_stepper.h order_wizard_line_stepper.cpp
  order_wizard_weight_dialog.h order_wizard_weight_dialog.cpp
  order_wizard_product_card.h order_wizard_product_card.cpp
  order_wizard_product_step.h order_wizard_product_step.cpp
  order_wizard_cart_step.h order_wizard_cart_step.cpp
  order_wizard_scan_input.h order_wizard_scan_input.cpp)
# The wizard's payment step, its action bar and the submission of the order.
korvane_sources(korvane_ui
  order_wizard_payment_step.h order_wizard_payment_step.cpp
  order_wizard_action_bar.h order_wizard_action_bar.cpp
  order_wizard_submission.h order_wizard_submission.cpp)
