korvane_sources(${KORVANE_TEST_TARGET} database_providers_test.cpp settings_notifier_test.cpp company_sync_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET} repository_providers_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET} app_bootstrap_test.cpp core_service_providers_test.cpp)
