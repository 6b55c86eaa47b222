korvane_sources(${KORVANE_TEST_TARGET}
  flexible_date_time_test.cpp
  number_text_test.cpp)
