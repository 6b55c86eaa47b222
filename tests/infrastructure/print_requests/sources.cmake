korvane_sources(${KORVANE_TEST_TARGET} print_request_payload_test.cpp print_startup_step_test.cpp
  print_request_wiring_test.cpp)
