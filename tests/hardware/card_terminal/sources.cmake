korvane_sources(${KORVANE_TEST_TARGET} terminal_sim_process.h card_terminal_support.h
  terminal_requests_test.cpp bridge_adapter_test.cpp card_payment_service_test.cpp
  pax_reply_reader_test.cpp card_payment_providers_test.cpp
  serial_adapter_test.cpp)
