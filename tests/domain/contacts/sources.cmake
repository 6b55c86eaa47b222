korvane_sources(${KORVANE_TEST_TARGET} contact_file_parser_test.cpp)
