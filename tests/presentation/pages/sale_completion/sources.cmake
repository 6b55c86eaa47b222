korvane_sources(${KORVANE_TEST_TARGET} sale_completion_fixture.h sale_completion_rules_test.cpp sale_completion_test.cpp
  sale_completion_terminal_test.cpp)
