korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp core_next_shop.h
  core_checkout_test.cpp core_refund_test.cpp)
