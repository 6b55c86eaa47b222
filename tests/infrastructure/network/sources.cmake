korvane_sources(${KORVANE_TEST_TARGET}
  api_client_test.cpp
  bounded_http_request_test.cpp
  trusted_ca_http_overrides_test.cpp
  remote_config_service_test.cpp)
