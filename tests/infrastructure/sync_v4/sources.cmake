korvane_sources(${KORVANE_TEST_TARGET}
  sync_messages_test.cpp)
