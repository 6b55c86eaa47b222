korvane_sources(${KORVANE_TEST_TARGET} counter_kill_test.cpp)
