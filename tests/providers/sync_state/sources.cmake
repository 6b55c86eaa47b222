korvane_sources(${KORVANE_TEST_TARGET} sync_error_humanizer_test.cpp sync_refresh_groups_test.cpp
  sync_notifier_test.cpp sync_notifier_cycle_test.cpp bootstrap_sync_service_test.cpp
  device_activation_test.cpp)
