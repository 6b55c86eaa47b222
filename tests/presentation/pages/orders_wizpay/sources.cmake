korvane_sources(${KORVANE_TEST_TARGET} order_wizard_submission_test.cpp)
