korvane_sources(${KORVANE_TEST_TARGET} barcode_standard_test.cpp)
