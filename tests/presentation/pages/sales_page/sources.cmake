korvane_sources(${KORVANE_TEST_TARGET} sales_page_test.cpp sales_page_screenshot_test.cpp)
