korvane_sources(${KORVANE_TEST_TARGET} cash_payment_dialog_test.cpp discount_dialog_test.cpp)
