korvane_sources(${KORVANE_TEST_TARGET} scale_sim_process.h scale_sim_process.cpp scale_adapters_test.cpp)
