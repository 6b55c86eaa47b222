korvane_sources(${KORVANE_TEST_TARGET}
  sales_controller_test.cpp)
