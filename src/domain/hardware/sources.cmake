korvane_sources(korvane_core hardware_failure.h payment_terminal_adapter.h physical_card_payment_service.h)
korvane_sources(korvane_core payment_terminal_adapter.cpp
  terminal_messages.h terminal_messages.cpp
  tcp_payment_terminal_adapter.h tcp_payment_terminal_adapter.cpp
  unconfigured_payment_terminal.h unconfigured_payment_terminal.cpp
  pax_frame.h pax_frame.cpp
  payment_terminal_factory.h payment_terminal_factory.cpp
  serial_payment_terminal_adapter.h serial_payment_terminal_adapter.cpp)
korvane_sources(korvane_core hardware_device.h hardware_device.cpp hardware_device_repository.h)
korvane_sources(korvane_core hardware_config.h hardware_config.cpp hardware_worker.h)
korvane_sources(korvane_core scale_reading.h scale_frame_parser.h scale_frame_parser.cpp
  scale_line_framer.h scale_line_framer.cpp scale_session.h scale_session.cpp scale_adapter.h
  scale_adapter.cpp tcp_scale_adapter.h tcp_scale_adapter.cpp serial_scale_adapter.h
  serial_scale_adapter.cpp)
