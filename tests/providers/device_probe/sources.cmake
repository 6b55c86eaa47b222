korvane_sources(${KORVANE_TEST_TARGET} device_probe_test.cpp
  ../../domain/scale_adapters/scale_sim_process.h ../../domain/scale_adapters/scale_sim_process.cpp)
