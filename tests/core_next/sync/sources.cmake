korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp ../checkout/core_next_shop.h
  core_next_sync_test.cpp)
