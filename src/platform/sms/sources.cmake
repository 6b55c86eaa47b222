korvane_sources(korvane_platform sms_platform.h sms_platform.cpp sms_pdu.h sms_pdu.cpp
  at_modem_sms_platform.h at_modem_sms_platform.cpp)
