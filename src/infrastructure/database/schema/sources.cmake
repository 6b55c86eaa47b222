korvane_sources(korvane_core
  database_schema.h database_schema.cpp ledger_views.cpp
  schema_invariants.h schema_invariants.cpp
  database_schema_auxiliary.h auxiliary_tables.cpp printing_tables.cpp
  database_triggers.h database_triggers.cpp
  product_search_index.h product_search_index.cpp
  schema_objects.h schema_objects.cpp business_tables.cpp bookkeeping_tables.cpp
  scoped_savepoint.h scoped_savepoint.cpp)
