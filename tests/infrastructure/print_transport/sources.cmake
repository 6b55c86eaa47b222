korvane_sources(${KORVANE_TEST_TARGET} native_printer_bridge_test.cpp)
