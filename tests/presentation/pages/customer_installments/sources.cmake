korvane_sources(${KORVANE_TEST_TARGET}
  customer_installments_fixture.h
  customer_details_dialogs_test.cpp
  customer_installment_section_test.cpp)
