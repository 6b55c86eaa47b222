korvane_sources(korvane_core
  customer_query_enums.h customer_query_enums.cpp
  i_customer_repository.h
  i_product_repository.h
  duplicate_barcode_exception.h
  i_sale_repository.h
  i_financial_transaction_repository.h)
