korvane_sources(${KORVANE_TEST_TARGET}
  label_text_tools_test.cpp label_data_test.cpp product_label_text_test.cpp
  order_label_text_test.cpp label_print_requests_test.cpp
  tspl_sink_test.cpp)
