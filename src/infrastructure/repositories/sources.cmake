korvane_sources(korvane_core
  cloud_analytics_repository.h cloud_analytics_repository.cpp
  sqlite_dashboard_repository.h sqlite_dashboard_repository.cpp

  end_of_day_repository.h
  end_of_day_repository.cpp
  sqlite_user_repository.h
  sqlite_user_repository.cpp
  sqlite_audit_repository.h
  sqlite_audit_repository.cpp
  audit_event_table.h audit_event_table.cpp
  sqlite_settings_repository.h
  sqlite_settings_repository.cpp
  sqlite_business_profile_repository.h
  sqlite_business_profile_repository.cpp
  sqlite_database_health_repository.h
  sqlite_customer_repository.h sqlite_customer_repository.cpp
  sqlite_installment_repository.h sqlite_installment_repository.cpp)
korvane_sources(korvane_core
  market_price_dataset.h
  product_sales_totals.h product_sales_totals.cpp
  sqlite_product_repository.h sqlite_product_repository.cpp)
korvane_sources(korvane_core sqlite_recovery_repository.h sqlite_recovery_repository.cpp)
korvane_sources(korvane_core
  like_pattern.h sql_placeholders.h line_unit_sql.h line_unit_sql.cpp
  sqlite_sale_repository.h sqlite_sale_repository.cpp
  report_period_sql.h report_period_sql.cpp
  sales_revenue.h sales_revenue.cpp
  sqlite_report_repository.h sqlite_report_repository.cpp
  sqlite_refund_mutation_store.h sqlite_refund_mutation_store.cpp
  sqlite_order_repository.h sqlite_order_repository.cpp
  sqlite_financial_transaction_repository.h sqlite_financial_transaction_repository.cpp)
korvane_sources(korvane_core
  printing_queries.h printing_queries.cpp
  printing_auto_provisioner.h printing_auto_provisioner.cpp
  sqlite_printing_repository.h sqlite_printing_repository.cpp)
korvane_sources(korvane_core
  shared_preferences_hardware_device_repository.h
  shared_preferences_hardware_device_repository.cpp)
korvane_sources(korvane_core sqlite_hazelnut_repository.h sqlite_hazelnut_repository.cpp)
korvane_sources(korvane_core sqlite_invoice_repository.h sqlite_invoice_repository.cpp)
