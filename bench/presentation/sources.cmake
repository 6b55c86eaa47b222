korvane_add_bench(bench_startup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/program_start.h ${CMAKE_CURRENT_LIST_DIR}/program_start.cpp
          ${CMAKE_CURRENT_LIST_DIR}/startup_home.h ${CMAKE_CURRENT_LIST_DIR}/startup_home.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/cloud_double_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.h
          ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/await_task.h
  LIBS korvane_bench_workload korvane_ui Qt6::Widgets)
# The loopback cloud the prepared sign-in talks to, started from the test support's launcher.
target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_startup PRIVATE
  KORVANE_CLOUD_DOUBLE_PATH="$<TARGET_FILE:korvane_cloud_double>")
add_dependencies(bench_startup korvane_cloud_double)
korvane_add_bench(bench_sale_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/sale_screen_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_bench.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/bench_shop.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/bench_shop.cpp
  LIBS korvane_bench_workload korvane_ui Qt6::Widgets)
# The orders tab's first page and the wizard's product step and scans, beside bare lists.
korvane_add_bench(bench_orders_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/orders_screen_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_bench.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/bench_shop.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/bench_shop.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/large_catalogue.h
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/large_catalogue.cpp
  LIBS korvane_bench_workload korvane_ui Qt6::Widgets)
# The reports screen's bar and trend charts repainting on hover, beside bare painted shapes.
korvane_add_bench(bench_report_charts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/report_charts_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_bench.h
  LIBS korvane_ui Qt6::Widgets)
# The warehouse statement's search over 20,000 movements and the farmer tab's month groups of
# 5,000, beside bare scans and groupings.
korvane_add_bench(bench_hazelnut_screens
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/hazelnut_screens_bench.cpp
  LIBS korvane_ui Qt6::Widgets)
