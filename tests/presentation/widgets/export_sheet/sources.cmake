korvane_sources(${KORVANE_TEST_TARGET} export_bottom_sheet_test.cpp)
