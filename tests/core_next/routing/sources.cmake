korvane_sources(${KORVANE_TEST_TARGET}
  database_routing_test.cpp pilot_cutover_gate_test.cpp)
