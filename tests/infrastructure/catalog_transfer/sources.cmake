korvane_sources(${KORVANE_TEST_TARGET} catalog_workbook_test.cpp catalog_file_preparer_test.cpp catalog_export_test.cpp catalog_import_writer_test.cpp dataset_import_service_test.cpp)
target_link_libraries(${KORVANE_TEST_TARGET} PRIVATE PkgConfig::LIBZIP)
