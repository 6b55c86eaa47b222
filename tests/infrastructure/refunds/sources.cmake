korvane_sources(${KORVANE_TEST_TARGET}
  refunds_fixture.h
  refund_store_test.cpp
  order_cancellation_test.cpp)
