korvane_sources(${KORVANE_TEST_TARGET} orders_page_test.cpp orders_page_sync_test.cpp
  scan_to_open_test.cpp)
