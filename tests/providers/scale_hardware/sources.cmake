korvane_sources(${KORVANE_TEST_TARGET} scale_hardware_notifier_test.cpp)
