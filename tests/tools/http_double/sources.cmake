korvane_sources(${KORVANE_TEST_TARGET} http_server_test.cpp)
