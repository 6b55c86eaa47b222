korvane_sources(${KORVANE_TEST_TARGET}
  hazelnut_fixture.h
  hazelnut_intake_test.cpp
  hazelnut_stock_test.cpp
  hazelnut_price_cut_test.cpp
  hazelnut_advance_test.cpp
  hazelnut_columns_test.cpp)
