korvane_sources(${KORVANE_TEST_TARGET} customer_providers_test.cpp customer_actions_test.cpp)
