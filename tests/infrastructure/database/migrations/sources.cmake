korvane_sources(${KORVANE_TEST_TARGET}
  upgrade_test_support.h
  database_migrations_test.cpp
  legacy_data_moves_test.cpp)
