korvane_sources(${KORVANE_TEST_TARGET} business_sheet_test.cpp business_logo_files_test.cpp)
