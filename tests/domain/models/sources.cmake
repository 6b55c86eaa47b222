korvane_sources(${KORVANE_TEST_TARGET}
  entity_test_support.h
  legacy_row_reading_test.cpp
  sale_entity_test.cpp
  product_entity_test.cpp
  customer_entity_test.cpp
  order_entity_test.cpp
  financial_transaction_entity_test.cpp)
