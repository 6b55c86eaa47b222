korvane_sources(korvane_core
  database_migrations.h database_migrations.cpp
  migration_step.h migration_step.cpp
  migrations_v2_to_v30.cpp migrations_v31_to_v49.cpp migrations_v50_plus.cpp
  legacy_printing_migration.h legacy_printing_migration.cpp
  ready_catalog_product_merge.h ready_catalog_product_merge.cpp
  shared_prefs_migration.h shared_prefs_migration.cpp)
