korvane_sources(${KORVANE_TEST_TARGET} at_modem_sms_platform_test.cpp)
