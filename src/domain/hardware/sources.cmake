korvane_sources(korvane_core hardware_failure.h payment_terminal_adapter.h physical_card_payment_service.h)
korvane_sources(korvane_core payment_terminal_adapter.cpp
  terminal_messages.h terminal_messages.cpp
  tcp_payment_terminal_adapter.h tcp_payment_terminal_adapter.cpp
  unconfigured_payment_terminal.h unconfigured_payment_terminal.cpp
  pax_frame.h pax_frame.cpp
  payment_terminal_factory.h payment_terminal_factory.cpp)
korvane_sources(korvane_core hardware_device.h hardware_device.cpp hardware_device_repository.h)
korvane_sources(korvane_core hardware_config.h hardware_config.cpp hardware_worker.h)
