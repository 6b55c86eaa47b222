korvane_sources(korvane_core
  database/core_app_database.h database/core_app_database.cpp
  database/core_schema_definitions.h database/core_schema_definitions.cpp
  repositories/sqlite_ledger_repository.h repositories/sqlite_ledger_repository.cpp
  repositories/sqlite_product_repository.h repositories/sqlite_product_repository.cpp
  repositories/core_next_repository_rows.h repositories/core_next_repository_rows.cpp
  repositories/core_next_customer_repository.h repositories/core_next_customer_repository.cpp
  repositories/core_next_product_repository.h repositories/core_next_product_repository.cpp
  repositories/core_next_sale_repository.h repositories/core_next_sale_repository.cpp
  repositories/core_next_financial_transaction_repository.h
  repositories/core_next_financial_transaction_repository.cpp
  repositories/core_next_audit_repository.h repositories/core_next_audit_repository.cpp
  repositories/combined_audit_trail.h repositories/combined_audit_trail.cpp
  repositories/core_next_report_rows.h repositories/core_next_report_rows.cpp
  sales/core_sales_flow_notifier.h sales/core_sales_flow_notifier.cpp
  sales/sales_engine_adapter.h sales/sales_engine_adapter.cpp
  sales/core_next_sales_bridge.h sales/core_next_sales_bridge.cpp
  sync/sync_v4_payload_adapter.h sync/sync_v4_payload_adapter.cpp
  sync/sync_v4_http_client.h sync/sync_v4_http_client.cpp
  sync/sync_v4_outbox_processor.h sync/sync_v4_outbox_processor.cpp
  sync/sync_v4_pull.h sync/sync_v4_pull.cpp
  sync/core_next_sync_run.h sync/core_next_sync_run.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/migration/sources.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/routing/sources.cmake OPTIONAL)
