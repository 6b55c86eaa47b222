korvane_sources(${KORVANE_TEST_TARGET} collection_fixture.h collection_page_test.cpp fast_collection_sheet_test.cpp)
