korvane_sources(${KORVANE_TEST_TARGET} contact_import_page_test.cpp data_transfer_page_test.cpp)
