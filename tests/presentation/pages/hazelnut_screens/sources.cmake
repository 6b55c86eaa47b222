korvane_sources(${KORVANE_TEST_TARGET}
  hazelnut_screen_fixture.h
  warehouses_tab_test.cpp
  customer_escrow_tab_test.cpp
  warehouse_details_test.cpp)
