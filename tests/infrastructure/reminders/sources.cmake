korvane_sources(${KORVANE_TEST_TARGET} scripted_notifications.h debt_reminder_service_test.cpp)
