korvane_sources(${KORVANE_TEST_TARGET}
  ledger_fixture.h
  ledger_stores_test.cpp
  payment_service_test.cpp
  ledger_providers_test.cpp
  ledger_cloud_test.cpp)
