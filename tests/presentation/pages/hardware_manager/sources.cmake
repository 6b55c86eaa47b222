korvane_sources(${KORVANE_TEST_TARGET}
  device_screens_fixture.h device_labels_test.cpp device_manager_page_test.cpp)
