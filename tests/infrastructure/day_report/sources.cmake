korvane_sources(${KORVANE_TEST_TARGET}
  day_report_fixture.h
  day_report_test.cpp
  day_summary_test.cpp
)
