korvane_sources(${KORVANE_TEST_TARGET} statement_link_test.cpp balance_reminder_message_test.cpp)
