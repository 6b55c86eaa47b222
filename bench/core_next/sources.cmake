korvane_add_bench(bench_core_next
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_next_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
  LIBS korvane_core)

korvane_add_bench(bench_core_next_repositories
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_next_repositories_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
  LIBS korvane_core)

# The large shop's move to Core Next phase by phase beside a bare SQL copy, and the cut-over
# gate's decision on the migrated file beside one bare integrity_check.
korvane_add_bench(bench_core_next_migration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/migration_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/legacy_workload.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_core)
target_include_directories(bench_core_next_migration PRIVATE ${PROJECT_SOURCE_DIR}/tests)
