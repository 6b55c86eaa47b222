korvane_sources(${KORVANE_TEST_TARGET} shared_printer_test.cpp)
