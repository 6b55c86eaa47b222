korvane_sources(${KORVANE_TEST_TARGET} step_indicator_and_cities_test.cpp onboarding_records_test.cpp
  onboarding_controller_test.cpp)
