korvane_sources(${KORVANE_TEST_TARGET} end_of_day_e2e_test.cpp)
