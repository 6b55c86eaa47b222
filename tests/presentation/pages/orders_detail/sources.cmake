korvane_sources(${KORVANE_TEST_TARGET}
  order_detail_rules_test.cpp
  order_details_page_test.cpp
  delivery_cash_out_test.cpp
  order_money_terminal_test.cpp)
