korvane_sources(${KORVANE_TEST_TARGET} xlsx_test.cpp csv_reader_test.cpp)
target_link_libraries(${KORVANE_TEST_TARGET} PRIVATE PkgConfig::LIBZIP)
