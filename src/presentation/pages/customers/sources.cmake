korvane_sources(korvane_ui customer_form_page.h customer_form_page.cpp)
korvane_sources(korvane_ui
  customer_card.h customer_card.cpp
  customer_list_sheets.h customer_list_sheets.cpp
  customers_page.h customers_page.cpp)
