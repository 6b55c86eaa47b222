korvane_sources(${KORVANE_TEST_TARGET} backup_service_test.cpp)
