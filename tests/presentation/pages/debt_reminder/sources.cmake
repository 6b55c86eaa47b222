korvane_sources(${KORVANE_TEST_TARGET} debt_reminder_dialog_test.cpp)
