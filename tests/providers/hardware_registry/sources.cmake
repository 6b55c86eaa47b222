korvane_sources(${KORVANE_TEST_TARGET}
  hardware_registry_fixture.h hardware_registry_test.cpp device_profile_backup_test.cpp
  device_registry_startup_test.cpp)
