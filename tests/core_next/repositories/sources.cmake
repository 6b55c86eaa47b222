korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp ../checkout/core_next_shop.h
  core_next_customer_repository_test.cpp core_next_product_repository_test.cpp
  core_next_sale_repository_test.cpp core_next_financial_transaction_repository_test.cpp
  customer_contract_test.cpp product_contract_test.cpp
  sale_contract_test.cpp ledger_contract_test.cpp core_next_audit_repository_test.cpp)
