korvane_sources(${KORVANE_TEST_TARGET} app_paths_test.cpp)
