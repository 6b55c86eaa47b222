korvane_sources(${KORVANE_TEST_TARGET} report_components_test.cpp revenue_bar_chart_test.cpp
  analytics_tab_test.cpp)
