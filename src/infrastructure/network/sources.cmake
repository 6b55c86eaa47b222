korvane_sources(korvane_core
  api_exception.h api_exception.cpp
  api_response.h api_response.cpp
  api_token_provider.h
  api_client.h api_client.cpp
  trusted_ca_http_overrides.h trusted_ca_http_overrides.cpp)
korvane_sources(korvane_core bounded_http_request.h bounded_http_request.cpp
  http1_exchange.h http1_exchange.cpp)
