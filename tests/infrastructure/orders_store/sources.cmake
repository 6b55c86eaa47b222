korvane_sources(${KORVANE_TEST_TARGET}
  orders_store_fixture.h
  order_store_test.cpp
  order_queries_test.cpp
  order_status_test.cpp
  order_commands_test.cpp
  order_return_test.cpp
  order_card_test.cpp)
