korvane_sources(korvane_core
  dashboard_models.h
  report_models.h
  report_models.cpp
  end_of_day_report.h
  end_of_day_report.cpp
  hazelnut_models.h
  number.h
  number.cpp
  row_fields.h
  row_fields.cpp
  sale_entity.h
  sale_entity.cpp
  product_entity.h
  product_entity.cpp
  customer_entity.h
  customer_entity.cpp
  installment_models.h
  installment_models.cpp
  order_entity.h
  order_entity.cpp
  financial_transaction_entity.h
  financial_transaction_entity.cpp
  refund_line_request.h
  customer_balance_summary.h
  customer_duplicate_check_result.h
  product_inventory_summary.h
  app_exception.h
  app_exception.cpp
  app_state.h
  money_cents.h
  money_cents.cpp
  settings.h
  settings.cpp
  user_role.h
  user_role.cpp
  permission.h
  permission.cpp
  auth_user.h
  auth_user.cpp
  audit_timestamp.h
  audit_timestamp.cpp
  audit_event.h
  audit_event.cpp
  audit_log.h
  business_profile.h
  business_profile.cpp)
korvane_sources(korvane_core sale_item_input.h sale_exceptions.h)
korvane_sources(korvane_core sales_flow_state.h sales_flow_state.cpp)
korvane_sources(korvane_core onboarding_state.h onboarding_state.cpp)
korvane_sources(korvane_core hazelnut_models.cpp)
korvane_sources(korvane_core gib_invoice_record.h gib_invoice_record.cpp gib_credentials.h)
