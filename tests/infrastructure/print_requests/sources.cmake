korvane_sources(${KORVANE_TEST_TARGET} print_request_payload_test.cpp)
