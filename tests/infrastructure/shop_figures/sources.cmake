korvane_sources(${KORVANE_TEST_TARGET}
  shop_month_fixture.h
  shop_figures_test.cpp
)
