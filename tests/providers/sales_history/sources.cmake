korvane_sources(${KORVANE_TEST_TARGET} sales_history_controller_test.cpp)
