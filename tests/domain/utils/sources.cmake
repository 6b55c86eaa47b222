korvane_sources(${KORVANE_TEST_TARGET}
  flexible_date_time_test.cpp money_input_test.cpp number_text_test.cpp math_engine_test.cpp number_formatting_test.cpp pagination_service_test.cpp safe_money_test.cpp line_amount_test.cpp line_unit_test.cpp fixed_decimals_test.cpp)
