korvane_sources(${KORVANE_TEST_TARGET} template_resolver_test.cpp message_templates_test.cpp
  sms_template_vars_test.cpp)
