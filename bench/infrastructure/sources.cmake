korvane_add_bench(bench_database SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp LIBS korvane_core)
