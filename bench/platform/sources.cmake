korvane_add_bench(bench_platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp
  LIBS korvane_platform)
