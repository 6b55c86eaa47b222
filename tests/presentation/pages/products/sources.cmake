korvane_sources(${KORVANE_TEST_TARGET}
  products_page_fixture.h products_page_test.cpp products_page_screenshot_test.cpp)
