korvane_sources(${KORVANE_TEST_TARGET} core_next_counter_screens_test.cpp)
