korvane_sources(${KORVANE_TEST_TARGET} container_test.cpp state_holders_test.cpp)
