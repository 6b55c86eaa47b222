korvane_sources(${KORVANE_TEST_TARGET} sync_badge_test.cpp)
