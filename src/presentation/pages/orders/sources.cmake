# The orders tab: its list parts (day groups, cards, badges, the selection bar) and the page.
korvane_sources(korvane_ui
  orders_list_parts.h orders_list_parts.cpp
  orders_page.h orders_page.cpp)
# Opening an order or a sale from a scanned or typed code.
korvane_sources(korvane_ui
  scan_to_open_dialog.h scan_to_open_dialog.cpp)
