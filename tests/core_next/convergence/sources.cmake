korvane_sources(${KORVANE_TEST_TARGET}
  core_next_convergence_test.cpp)
