korvane_add_bench(bench_database
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
korvane_add_bench(bench_catalog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
korvane_add_bench(bench_open
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_ledger
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ledger_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_customers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/customers_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_sale
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sale_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_customer_detail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/customer_detail_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
korvane_add_bench(bench_print
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core)
target_compile_definitions(bench_print PRIVATE KORVANE_PRINTER_SINK_PATH="$<TARGET_FILE:printer_sink>")
add_dependencies(bench_print printer_sink)
korvane_add_bench(bench_orders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/orders_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.h
          ${CMAKE_CURRENT_LIST_DIR}/legacy_workload.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_bench_main.cpp
  LIBS korvane_core korvane_legacy_fixtures)
