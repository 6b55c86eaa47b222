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
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_bench_workload korvane_core)
target_include_directories(bench_core_next_migration PRIVATE ${PROJECT_SOURCE_DIR}/tests)

# Core Next push and pull between workstations through the loopback cloud, beside bare HTTP, and
# a pull on a workstation whose own events still wait.
korvane_add_bench(bench_core_next_sync
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_next_sync_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS korvane_core Qt6::Network)
target_include_directories(bench_core_next_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_core_next_sync PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_core_next_sync korvane_cloud_double)
