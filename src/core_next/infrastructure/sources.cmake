korvane_sources(korvane_core
  database/core_app_database.h database/core_app_database.cpp
  database/core_schema_definitions.h database/core_schema_definitions.cpp
  repositories/sqlite_ledger_repository.h repositories/sqlite_ledger_repository.cpp
  repositories/sqlite_product_repository.h repositories/sqlite_product_repository.cpp
  sync/sync_v4_payload_adapter.h sync/sync_v4_payload_adapter.cpp)
