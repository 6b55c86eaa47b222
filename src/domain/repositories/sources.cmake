korvane_sources(korvane_core
  i_dashboard_repository.h
  customer_query_enums.h
  customer_query_enums.cpp
  i_customer_repository.h
  i_installment_repository.h
  i_product_repository.h
  duplicate_barcode_exception.h
  i_sale_repository.h
  i_order_repository.h
  i_financial_transaction_repository.h
  i_user_repository.h
  i_audit_repository.h
  i_settings_repository.h
  i_business_profile_repository.h
  i_database_health_repository.h
  i_recovery_repository.h
  i_report_repository.h)
korvane_sources(korvane_core i_hazelnut_repository.h)
korvane_sources(korvane_core i_gib_invoice_repository.h)
