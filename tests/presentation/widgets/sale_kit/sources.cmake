korvane_sources(${KORVANE_TEST_TARGET} karma_payment_summary_bar_test.cpp)
