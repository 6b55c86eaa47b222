korvane_sources(${KORVANE_TEST_TARGET} checkout_customer_bar_test.cpp)
