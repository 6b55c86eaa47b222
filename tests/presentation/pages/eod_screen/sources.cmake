korvane_sources(${KORVANE_TEST_TARGET} end_of_day_screen_test.cpp)
