korvane_sources(${KORVANE_TEST_TARGET} domain_events_test.cpp event_publisher_test.cpp)
