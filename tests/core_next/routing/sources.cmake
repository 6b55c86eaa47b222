korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp
  database_routing_test.cpp pilot_cutover_gate_test.cpp)
