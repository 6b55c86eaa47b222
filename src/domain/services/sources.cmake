korvane_sources(korvane_core
  report_service.h report_service.cpp
  document_export_service.h document_export_service.cpp
  customer_statement_document.h customer_statement_document.cpp
  dashboard_service.h dashboard_service.cpp
  customer_search_service.h
  end_of_day_summary.h end_of_day_summary.cpp
  log_level.h telemetry_event.h telemetry_event.cpp telemetry_service.h telemetry_service.cpp telemetry_provider_observer.h telemetry_provider_observer.cpp error_boundary.h error_boundary.cpp detached_task.h barcode_standard.h barcode_standard.cpp)
korvane_sources(korvane_core
  customer_search_service.h
  i_hash_service.h password_hash_service.h password_hash_service.cpp password_hash_service_impl.h
  admin_pin.h admin_pin.cpp
  permission_guard.h permission_guard.cpp offline_sign_in_policy.h offline_sign_in_policy.cpp
  audit_chain.h audit_chain.cpp audit_service.h audit_service.cpp
  audited_unit_of_work.h audited_unit_of_work.cpp
  audit_controller.h audit_controller.cpp
  tenant_identity_resolver.h tenant_identity_resolver.cpp
  portal_link_generator.h portal_link_generator.cpp)
korvane_sources(korvane_core data_integrity_service.h data_integrity_service.cpp)
korvane_sources(korvane_core
  customer_search_service.h
  inventory_service.h inventory_service.cpp
  product_not_found_exception.h insufficient_stock_exception.h
  product_code_lookup.h product_code_lookup.cpp
  category_pool.h category_pool.cpp)
korvane_sources(korvane_core product_validation.h product_validation.cpp)
korvane_sources(korvane_core recovery_controller.h recovery_controller.cpp)
korvane_sources(korvane_core route_guards.h route_guards.cpp app_route_table.h app_route_table.cpp)
korvane_sources(korvane_core user_rank_policy.h user_rank_policy.cpp)
korvane_sources(korvane_core credit_limit_exceeded_exception.h)
korvane_sources(korvane_core mixed_payment_calculator.h mixed_payment_calculator.cpp)
korvane_sources(korvane_core payment_fsm.h payment_fsm.cpp)
korvane_sources(korvane_core customer_ledger_model.h customer_ledger_model.cpp)
korvane_sources(korvane_core scale_barcode_parser.h scale_barcode_parser.cpp)
korvane_sources(korvane_core i_scanner_service.h)
korvane_sources(korvane_core industry_template_registry.h industry_template_registry.cpp)
korvane_sources(korvane_core hazelnut_calculator.h hazelnut_calculator.cpp)
korvane_sources(korvane_core contact_file_parser.h contact_file_parser.cpp)
