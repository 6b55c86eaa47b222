korvane_sources(korvane_core label_layout_engine.h label_layout_engine.cpp native_printer_bridge.h
  native_printer_bridge.cpp printer_hazelnut_ops.h printer_hazelnut_ops.cpp printer_image_helpers.h
  printer_image_helpers.cpp printer_label_ops.h printer_label_ops.cpp printer_receipt_ops.h
  printer_receipt_ops.cpp printer_service.h printer_service.cpp)
