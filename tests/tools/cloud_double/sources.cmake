korvane_sources(${KORVANE_TEST_TARGET}
  cloud_double_client.h cloud_double_client.cpp
  accounts_test.cpp gate_test.cpp company_test.cpp sync_test.cpp control_test.cpp
  realtime_test.cpp product_images_test.cpp catalogs_test.cpp)
