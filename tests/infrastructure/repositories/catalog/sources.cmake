korvane_sources(${KORVANE_TEST_TARGET}
  catalog_fixture.h
  sqlite_product_repository_reads_test.cpp
  sqlite_product_repository_writes_test.cpp
  sqlite_product_repository_dataset_test.cpp
  product_sales_totals_test.cpp
  inventory_service_test.cpp
  product_catalog_service_test.cpp)
