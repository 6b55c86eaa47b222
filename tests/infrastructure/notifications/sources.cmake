korvane_sources(${KORVANE_TEST_TARGET} notification_fixture.h notification_outbox_test.cpp
  sms_service_test.cpp notification_flow_test.cpp stuck_sms_step_test.cpp)
