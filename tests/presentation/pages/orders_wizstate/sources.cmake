korvane_sources(${KORVANE_TEST_TARGET} order_wizard_state_test.cpp)
