# The e-Archive invoice dialog and the portal settings dialog.
korvane_sources(korvane_ui
  create_gib_invoice_dialog.h create_gib_invoice_dialog.cpp
  gib_settings_dialog.h gib_settings_dialog.cpp)
