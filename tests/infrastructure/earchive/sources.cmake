korvane_sources(${KORVANE_TEST_TARGET}
  portal_fixture.h
  gib_earsiv_client_test.cpp
  sqlite_invoice_repository_test.cpp
  gib_invoice_service_test.cpp
  gib_credentials_test.cpp
  gib_portal_tls_test.cpp)
