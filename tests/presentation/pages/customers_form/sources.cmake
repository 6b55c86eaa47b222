korvane_sources(${KORVANE_TEST_TARGET} customer_form_page_test.cpp country_code_picker_test.cpp
  customer_picker_widget_test.cpp)
