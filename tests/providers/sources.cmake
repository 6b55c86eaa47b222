korvane_sources(${KORVANE_TEST_TARGET}
  database_providers_test.cpp
  settings_notifier_test.cpp
  company_sync_test.cpp
  app_auth_notifier_test.cpp
  repository_providers_test.cpp
  products_controller_test.cpp
  product_image_providers_test.cpp)
