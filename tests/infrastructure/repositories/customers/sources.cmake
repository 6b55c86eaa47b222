korvane_sources(${KORVANE_TEST_TARGET}
  customer_fixture.h
  sqlite_customer_repository_test.cpp
  sqlite_installment_repository_test.cpp
  installment_sync_test.cpp)
