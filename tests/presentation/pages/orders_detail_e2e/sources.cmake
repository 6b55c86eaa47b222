korvane_sources(${KORVANE_TEST_TARGET} order_detail_e2e_test.cpp)
