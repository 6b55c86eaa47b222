korvane_sources(${KORVANE_TEST_TARGET}
  shared_hardware_fixture.h shared_hardware_service_test.cpp shared_hardware_worker_test.cpp)
