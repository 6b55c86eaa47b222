korvane_sources(korvane_ui
  database_providers.h
  auth_providers.h
  app_auth_notifier.h
  app_auth_notifier.cpp
  audit_providers.h
  network_providers.h
  product_image_providers.h
  settings_providers.h
  settings_notifier.h
  settings_notifier.cpp)
korvane_sources(korvane_ui repository_providers.h)
korvane_sources(korvane_ui
  dataset_providers.h sync_trigger_providers.h
  product_filter_providers.h product_providers.h
  products_controller.h products_controller.cpp
  sales_products_controller.h orders_products_controller.h shelf_label_providers.h)
korvane_sources(korvane_ui recovery_providers.h full_sync_providers.h)
korvane_sources(korvane_ui
  preferences_providers.h core_service_providers.h telemetry_bridge.h telemetry_bridge.cpp
  router_providers.h app_bootstrap.h app_bootstrap.cpp)
korvane_sources(korvane_ui user_management_controller.h user_management_controller.cpp)
korvane_sources(korvane_ui shell_providers.h)
korvane_sources(korvane_ui
  provider_helpers.h customer_repository_provider.h customer_list_providers.h customer_providers.h
  customers_controller.h customers_controller.cpp
  installment_providers.h installments_notifier.h installments_notifier.cpp printing_providers.h)
