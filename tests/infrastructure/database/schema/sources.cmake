korvane_sources(${KORVANE_TEST_TARGET}
  schema_fixture.h
  database_schema_test.cpp
  ledger_views_test.cpp
  ledger_triggers_test.cpp
  product_search_index_test.cpp)
