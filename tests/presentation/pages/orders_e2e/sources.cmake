korvane_sources(${KORVANE_TEST_TARGET} orders_e2e_fixture.h orders_e2e_test.cpp)
