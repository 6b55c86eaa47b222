korvane_sources(${KORVANE_TEST_TARGET} sales_flow_test.cpp cart_persistence_test.cpp mixed_payment_test.cpp)
