korvane_add_bench(bench_database SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp LIBS korvane_core)
korvane_add_bench(bench_catalog SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_bench.cpp LIBS korvane_core)
