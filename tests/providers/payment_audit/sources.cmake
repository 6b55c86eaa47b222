korvane_sources(${KORVANE_TEST_TARGET}
  payment_audit_test.cpp
)
