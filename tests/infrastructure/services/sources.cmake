korvane_sources(${KORVANE_TEST_TARGET} audit_log_service_test.cpp auth_service_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET} dataset_loader_service_test.cpp)
