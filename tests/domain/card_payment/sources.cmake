korvane_sources(${KORVANE_TEST_TARGET} payment_fsm_test.cpp)
