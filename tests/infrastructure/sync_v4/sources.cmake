korvane_sources(${KORVANE_TEST_TARGET}
  sync_messages_test.cpp
  sync_outbox_v4_test.cpp
  telemetry_upload_service_test.cpp
  two_device_fixture.h
  two_device_sync_test.cpp)
