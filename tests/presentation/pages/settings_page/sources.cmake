korvane_sources(${KORVANE_TEST_TARGET} settings_page_fixture.h settings_page_test.cpp
  settings_e2e_test.cpp)
