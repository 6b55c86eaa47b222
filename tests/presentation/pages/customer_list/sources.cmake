korvane_sources(${KORVANE_TEST_TARGET}
  customers_page_test.cpp)
