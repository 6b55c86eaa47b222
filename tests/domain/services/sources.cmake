korvane_sources(${KORVANE_TEST_TARGET}
  telemetry_service_test.cpp telemetry_provider_observer_test.cpp error_boundary_test.cpp barcode_standard_test.cpp
  data_integrity_service_test.cpp category_pool_test.cpp tenant_identity_resolver_test.cpp
  app_route_table_test.cpp)
