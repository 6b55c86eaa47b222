korvane_sources(korvane_core
  native_printer_bridge.h native_printer_bridge.cpp
  printer_discovery_service.h printer_discovery_service.cpp

  whatsapp_notification_outbox.h whatsapp_notification_outbox.cpp
  remote_config_service.h remote_config_service.cpp
  telemetry_upload_service.h telemetry_upload_service.cpp
  audit_log_service.h audit_log_service.cpp
  product_catalog_service.h product_catalog_service.cpp
  audit_logger.h audit_logger.cpp
  cart_persistence_service.h cart_persistence_service.cpp
  async_lock.h async_lock.cpp
  auth_exception.h
  auth_service.h auth_service.cpp auth_service_user_ops.cpp
  dataset_loader_service.h dataset_loader_service.cpp
  product_image_files.h product_image_files.cpp
  business_logo_files.h business_logo_files.cpp
  product_image_peer_service.h product_image_peer_service.cpp
  password_recovery_service.h password_recovery_service.cpp)
korvane_sources(korvane_core payment_service.h payment_service.cpp)
korvane_sources(korvane_core file_saver_helper.h file_saver_helper.cpp)
korvane_sources(korvane_core sales_service.h sales_service.cpp)
korvane_sources(korvane_core debt_reminder_service.h debt_reminder_service.cpp)
korvane_sources(korvane_core preference_outbox.h preference_outbox.cpp sms_cloud_outbox.h sms_cloud_outbox.cpp
  sms_log_repository.h sms_log_repository.cpp sms_service.h sms_service.cpp
  sms_notification_handler.h sms_notification_handler.cpp)
korvane_sources(korvane_core order_cancellation_service.h order_cancellation_service.cpp
  order_command_service.h order_command_service.cpp)
korvane_sources(korvane_core terminal_payment_journal.h terminal_payment_journal.cpp
  physical_card_payment_service.h physical_card_payment_service.cpp)
korvane_sources(korvane_core device_hardware_profile_service.h device_hardware_profile_service.cpp)
korvane_sources(korvane_core unified_scanner_service.h unified_scanner_service.cpp)
korvane_sources(korvane_core sync_engine.h sync_engine.cpp bootstrap_sync_service.h bootstrap_sync_service.cpp)
korvane_sources(korvane_core device_activation_service.h device_activation_service.cpp)

korvane_sources(korvane_core printer_service.h printer_service.cpp
  printer_receipt_ops.h printer_receipt_ops.cpp
  printer_image_helpers.h printer_image_helpers.cpp
  printer_label_ops.h printer_label_ops.cpp
  label_layout_engine.h label_layout_engine.cpp)
korvane_sources(korvane_core shared_hardware_service.h shared_hardware_service.cpp shared_hardware_worker.h shared_hardware_worker.cpp)
# Compiled on their own, so adding them did not reshuffle the unity batches of the files after.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/shared_hardware_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_hardware_worker.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
korvane_sources(korvane_core demo_data_seeder.h demo_data_seeder.cpp)
korvane_sources(korvane_core printer_hazelnut_ops.h printer_hazelnut_ops.cpp hazelnut_receipt_service.h hazelnut_receipt_service.cpp)
korvane_sources(korvane_core backup_service.h backup_service.cpp)
korvane_sources(korvane_core gib_earsiv_client.h gib_earsiv_client.cpp)
korvane_sources(korvane_core gib_invoice_service.h gib_invoice_service.cpp)
