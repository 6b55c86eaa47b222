korvane_sources(${KORVANE_TEST_TARGET} startup_diagnostics_test.cpp)
