korvane_sources(${KORVANE_TEST_TARGET} secure_token_storage_test.cpp sms_api_key_vault_test.cpp)
