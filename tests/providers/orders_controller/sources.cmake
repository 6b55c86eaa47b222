korvane_sources(${KORVANE_TEST_TARGET}
  orders_controller_fixture.h
  orders_list_test.cpp
  orders_bulk_test.cpp
  order_details_test.cpp
  orders_commands_test.cpp)
