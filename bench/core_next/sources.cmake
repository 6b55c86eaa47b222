korvane_add_bench(bench_core_next
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_next_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
  LIBS korvane_core)

korvane_add_bench(bench_core_next_repositories
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_next_repositories_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
  LIBS korvane_core)
