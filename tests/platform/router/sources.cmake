korvane_sources(${KORVANE_TEST_TARGET} router_test.cpp)
