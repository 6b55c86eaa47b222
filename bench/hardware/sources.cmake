korvane_add_bench(bench_card_terminal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_terminal_bench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../infrastructure/qt_bench_main.cpp
  LIBS korvane_core)
add_dependencies(bench_card_terminal korvane_terminal_sim)
target_compile_definitions(bench_card_terminal PRIVATE
  KORVANE_TERMINAL_SIM_PATH="$<TARGET_FILE:korvane_terminal_sim>")
