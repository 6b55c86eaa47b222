korvane_sources(${KORVANE_TEST_TARGET}
  app_state_test.cpp
  money_cents_test.cpp
  settings_test.cpp)
