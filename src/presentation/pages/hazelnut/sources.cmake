# The hazelnut trader's screens: warehouses, their dialogs, and the farmers' escrow.
korvane_sources(korvane_ui
  hazelnut_formats.h hazelnut_formats.cpp
  hazelnut_elided_label.h
  hazelnut_form_dialog.h hazelnut_form_dialog.cpp
  warehouse_dialogs.h warehouse_dialogs.cpp
  warehouses_tab_view.h warehouses_tab_view.cpp
  escrow_intake_dialog.h escrow_intake_dialog.cpp
  customer_escrow_tab_view.h customer_escrow_tab_view.cpp
  price_cut_form.h price_cut_form.cpp
  price_cut_dialog.h price_cut_dialog.cpp
  hazelnut_messages.h hazelnut_messages.cpp
  advance_dialog.h advance_dialog.cpp
  warehouse_details_page.h warehouse_details_page.cpp
  escrow_movement_dialog.h escrow_movement_dialog.cpp
  bulk_price_cut_dialog.h bulk_price_cut_dialog.cpp)
