# The sales history, one sale's detail screen and its return and partial payment dialogs.
korvane_sources(korvane_ui
  sale_screen_text.h sale_screen_text.cpp
  sales_history_page.h sales_history_page.cpp
  sale_detail_page.h sale_detail_page.cpp
  sale_return_dialog.h sale_return_dialog.cpp
  sale_partial_payment_dialog.h sale_partial_payment_dialog.cpp)
# The counter's catalogue panel and its product cards.
korvane_sources(korvane_ui
  catalogue_card_delegate.h catalogue_card_delegate.cpp
  catalogue_panel.h catalogue_panel.cpp)
# The counter's cart panel, its lines and the quantity dialog.
korvane_sources(korvane_ui
  cart_line_model.h cart_line_model.cpp cart_line_delegate.h cart_line_delegate.cpp
  cart_quantity_dialog.h cart_quantity_dialog.cpp cart_panel.h cart_panel.cpp)
# The counter's scanner and scale entry: scan eligibility, weight labels, the live scale dialog
# and the camera notice.
korvane_sources(korvane_ui
  sale_scan_entry.h sale_scan_entry.cpp
  live_scale_dialog.h live_scale_dialog.cpp)

# The checkout's customer bar and its picker frame.
korvane_sources(korvane_ui checkout_customer_bar.h checkout_customer_bar.cpp)

# The counter sale screen and its narrow arrangement's tab bar.
korvane_sources(korvane_ui
  sales_tab_bar.h sales_tab_bar.cpp
  sales_page.h sales_page.cpp)

# The checkout: total, discount, payment buttons and the mixed split.
korvane_sources(korvane_ui checkout_section.h checkout_section.cpp)

# The completion of a counter sale and the rules it decides by.
korvane_sources(korvane_ui
  sale_completion_rules.h sale_completion_rules.cpp
  sale_completion.h sale_completion.cpp)
