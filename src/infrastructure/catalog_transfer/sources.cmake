korvane_sources(korvane_core
  catalog_data.h catalog_zip.h catalog_zip.cpp catalog_workbook.h catalog_workbook.cpp
  catalog_file_preparer.h catalog_file_preparer.cpp catalog_export.h catalog_export.cpp
  catalog_import_writer.h catalog_import_writer.cpp dataset_import_service.h dataset_import_service.cpp
  cloud_catalog_service.h cloud_catalog_service.cpp)
