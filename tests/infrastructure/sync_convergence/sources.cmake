korvane_sources(${KORVANE_TEST_TARGET}
  sync_convergence_test.cpp
)
