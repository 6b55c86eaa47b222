korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp
  core_app_database_test.cpp core_schema_test.cpp)
