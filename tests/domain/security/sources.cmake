korvane_sources(${KORVANE_TEST_TARGET}
  roles_and_permissions_test.cpp password_hash_service_test.cpp offline_sign_in_policy_test.cpp
  audit_chain_test.cpp)
