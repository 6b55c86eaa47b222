# For test programs that open a pty through the real serial-port library.
korvane_sources(${KORVANE_TEST_TARGET} serial_pty.h serial_pty.cpp
  # Lets the serial-port library open a pty, which has no modem lines.
  pty_modem_lines.cpp)
