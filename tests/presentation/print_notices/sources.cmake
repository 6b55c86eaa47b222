korvane_sources(${KORVANE_TEST_TARGET} print_queue_notices_test.cpp)
