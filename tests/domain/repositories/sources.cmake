korvane_sources(${KORVANE_TEST_TARGET}
  customer_query_enums_test.cpp)
