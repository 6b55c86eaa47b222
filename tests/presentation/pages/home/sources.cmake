korvane_sources(${KORVANE_TEST_TARGET} home_page_test.cpp)
