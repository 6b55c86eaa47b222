korvane_sources(${KORVANE_TEST_TARGET}
  gib_dialogs_test.cpp
  gib_counter_invoice_test.cpp)
