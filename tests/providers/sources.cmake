korvane_sources(${KORVANE_TEST_TARGET} database_providers_test.cpp repository_providers_test.cpp)
