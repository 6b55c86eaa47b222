korvane_sources(${KORVANE_TEST_TARGET} phone_numbers_test.cpp)
