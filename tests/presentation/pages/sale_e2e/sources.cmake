korvane_sources(${KORVANE_TEST_TARGET} sale_e2e_fixture.h sale_e2e_test.cpp sale_e2e_screenshot_test.cpp
  counter_scan_path_test.cpp
  # The scale simulator's launcher and the socat pty pair.
  ../../../domain/scale_adapters/scale_sim_process.h ../../../domain/scale_adapters/scale_sim_process.cpp)
