korvane_sources(korvane_core gib_earsiv_client.h gib_earsiv_client.cpp gib_invoice_service.h
  gib_invoice_service.cpp)
