korvane_sources(${KORVANE_TEST_TARGET} printer_discovery_test.cpp)
