korvane_sources(${KORVANE_TEST_TARGET} database_fixture.h db_gateway_test.cpp database_manager_test.cpp
  schema_listing_test.cpp
  database_files_fixture.h database_opening_test.cpp statement_trace.h
  database_recovery_test.cpp crash_kill_test.cpp
  database_opening_guard_test.cpp row_rewrite_watch_test.cpp)
