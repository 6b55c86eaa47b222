korvane_sources(${KORVANE_TEST_TARGET} hardware_device_test.cpp hardware_config_test.cpp)
