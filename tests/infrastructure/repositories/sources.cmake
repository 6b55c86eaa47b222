korvane_sources(${KORVANE_TEST_TARGET}
  sqlite_user_repository_test.cpp
  sqlite_audit_repository_test.cpp
  sqlite_settings_repository_test.cpp
  sqlite_business_profile_repository_test.cpp
  sqlite_recovery_repository_test.cpp)
