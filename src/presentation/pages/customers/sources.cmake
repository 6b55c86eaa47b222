# The customer account screen and its ledger.
korvane_sources(korvane_ui
  customer_details_page.h customer_details_page.cpp
  customer_ledger_view.h customer_ledger_view.cpp)
