korvane_sources(${KORVANE_TEST_TARGET}
  report_figures_fixture.h
  report_periods_test.cpp
  report_figures_test.cpp
  read_connection_pool_test.cpp
)
