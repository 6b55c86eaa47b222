korvane_sources(${KORVANE_TEST_TARGET} direct_print_support.h printer_failover_test.cpp
  direct_receipt_test.cpp direct_label_test.cpp)
