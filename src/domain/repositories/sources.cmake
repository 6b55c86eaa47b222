korvane_sources(korvane_core
  customer_query_enums.h customer_query_enums.cpp
  i_customer_repository.h
  i_product_repository.h
  i_sale_repository.h
  i_financial_transaction_repository.h)
korvane_sources(korvane_core i_user_repository.h i_audit_repository.h)
