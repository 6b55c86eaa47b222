korvane_sources(${KORVANE_TEST_TARGET}
  order_wizard_submission_test.cpp
  order_wizard_payment_step_test.cpp
  order_wizard_action_bar_test.cpp)
