korvane_sources(${KORVANE_TEST_TARGET}
  math_engine_test.cpp
  number_formatting_test.cpp
  pagination_service_test.cpp
  safe_money_test.cpp)
