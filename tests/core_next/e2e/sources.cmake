korvane_sources(${KORVANE_TEST_TARGET} core_next_e2e_test.cpp)
