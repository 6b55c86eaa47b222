korvane_sources(${KORVANE_TEST_TARGET} main_window_test.cpp korvane_application_test.cpp)
