korvane_sources(korvane_core background_warm_up.h background_warm_up.cpp backup_providers.h
  backup_providers.cpp backup_controller.h backup_controller.cpp app_restart_providers.h
  app_restart_providers.cpp)
korvane_sources(korvane_core
  dashboard_providers.h dashboard_providers.cpp dashboard_notifier.h dashboard_notifier.cpp
  report_providers.h report_providers.cpp report_controller.h report_controller.cpp
  database_providers.h database_providers.cpp
  end_of_day_providers.h end_of_day_providers.cpp
  sales_flow_controller.h sales_flow_controller.cpp
  auth_providers.h auth_providers.cpp
  app_auth_notifier.h
  app_auth_notifier.cpp
  audit_providers.h audit_providers.cpp
  network_providers.h network_providers.cpp
  product_image_providers.h product_image_providers.cpp
  settings_providers.h settings_providers.cpp
  settings_notifier.h
  settings_notifier.cpp)
korvane_sources(korvane_core repository_providers.h repository_providers.cpp order_providers.h
  order_providers.cpp)
korvane_sources(korvane_core dataset_providers.h dataset_providers.cpp sync_trigger_providers.h
  sync_trigger_providers.cpp product_filter_providers.h product_filter_providers.cpp
  product_providers.h product_providers.cpp product_catalog_providers.h
  product_catalog_providers.cpp products_controller.h products_controller.cpp
  dataset_import_controller.h dataset_import_controller.cpp sales_products_controller.h
  orders_products_controller.h shelf_label_providers.h shelf_label_providers.cpp)
korvane_sources(korvane_core recovery_providers.h recovery_providers.cpp
  password_recovery_providers.h password_recovery_providers.cpp full_sync_providers.h
  full_sync_providers.cpp)
korvane_sources(korvane_core
  sync_providers.h sync_providers.cpp sync_notifier.h sync_notifier.cpp
  sync_error_humanizer.h sync_error_humanizer.cpp sync_refresh_groups.h sync_refresh_groups.cpp)
korvane_sources(korvane_core preferences_providers.h preferences_providers.cpp
  core_service_providers.h core_service_providers.cpp telemetry_bridge.h telemetry_bridge.cpp
  router_providers.h router_providers.cpp app_bootstrap.h app_bootstrap.cpp)
korvane_sources(korvane_core user_management_controller.h user_management_controller.cpp)
korvane_sources(korvane_core shell_providers.h shell_providers.cpp link_opener_providers.h
  link_opener_providers.cpp)
korvane_sources(korvane_core shelf_label_controller.h shelf_label_controller.cpp)
korvane_sources(korvane_core ledger_providers.h ledger_providers.cpp card_payment_providers.h
  card_payment_providers.cpp sales_service_providers.h sales_service_providers.cpp)
korvane_sources(korvane_core provider_helpers.h customer_repository_provider.h
  customer_repository_provider.cpp customer_list_providers.h customer_list_providers.cpp
  customer_providers.h customer_providers.cpp customers_controller.h customers_controller.cpp
  transaction_items.h transaction_items.cpp installment_providers.h installment_providers.cpp
  installments_notifier.h installments_notifier.cpp printing_providers.h printing_providers.cpp
  sales_history_controller.h sales_history_controller.cpp sales_history_providers.h
  sales_history_providers.cpp sales_controller.h sales_controller.cpp sales_controller_providers.h
  sales_controller_providers.cpp)
korvane_sources(korvane_core
  notification_providers.h notification_providers.cpp sms_controller.h sms_controller.cpp
  debt_reminder_providers.h debt_reminder_providers.cpp)
korvane_sources(korvane_core hardware_providers.h hardware_providers.cpp
  hardware_devices_notifier.h hardware_devices_notifier.cpp scanner_providers.h
  scanner_providers.cpp)
korvane_sources(korvane_core payment_terminal_providers.h payment_terminal_providers.cpp)
korvane_sources(korvane_core scale_hardware_notifier.h scale_hardware_notifier.cpp
  scale_providers.h scale_providers.cpp)
korvane_sources(korvane_core realtime_providers.h realtime_providers.cpp)

korvane_sources(korvane_core
  orders_controller.h orders_controller.cpp
  orders_controller_providers.h orders_controller_providers.cpp order_details_actions.cpp)

korvane_sources(korvane_core update_providers.h update_providers.cpp)
korvane_sources(korvane_core shared_hardware_providers.h shared_hardware_providers.cpp
  shared_hardware_service_provider.h shared_hardware_service_provider.cpp
  hardware_probe_providers.h hardware_probe_providers.cpp hardware_device_operations.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/hardware_device_operations.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
korvane_sources(korvane_core onboarding_run_provider.h onboarding_run_provider.cpp
  onboarding_controller.h onboarding_controller.cpp)
korvane_sources(korvane_core hazelnut_controller.h hazelnut_controller.cpp hazelnut_providers.h
  hazelnut_providers.cpp)
korvane_sources(korvane_core gib_invoice_providers.h gib_invoice_providers.cpp
  gib_credentials_notifier.h gib_credentials_notifier.cpp gib_invoice_controller.h
  gib_invoice_controller.cpp)
korvane_sources(korvane_core core_next_routing_overrides.h core_next_routing_overrides.cpp
  core_next_migration_providers.h core_next_migration_providers.cpp)
