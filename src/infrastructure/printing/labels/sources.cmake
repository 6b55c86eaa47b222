korvane_sources(korvane_core
  tspl_command_stream.h tspl_command_stream.cpp
  tspl_text_fitting.h tspl_text_fitting.cpp
  label_data.h label_data.cpp
  tspl_logo_bitmap.h tspl_logo_bitmap.cpp
  product_label_text_engine.h product_label_text_engine.cpp
  order_label_text_engine.h order_label_text_engine.cpp
  label_print_requests.h label_print_requests.cpp)
# The labels drawn on a canvas with the label font and sent as one bitmap per page.
korvane_sources(korvane_core
  label_media.h label_media.cpp
  canvas_label_engine.h canvas_label_engine.cpp
  label_barcode.h label_barcode.cpp
  order_content_measurement.h order_content_measurement.cpp
  canvas_order_label.h canvas_order_label.cpp canvas_order_page_painter.cpp
  sack_label_canvas.h sack_label_canvas.cpp)
korvane_sources(korvane_core canvas_shelf_label.h canvas_shelf_label.cpp)
# The print queue's renderers of label jobs.
korvane_sources(korvane_core tspl_label_renderers.h tspl_label_renderers.cpp)
# The program's own lockup, shown on shelf labels of shops without a logo: vector text, drawn to
# an image the first time a label needs it.
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/resources/assets/branding/lockups/korvane-os-color-128h.svg PROPERTIES
  QT_RESOURCE_ALIAS assets/branding/lockups/korvane-os-color-128h.svg)
qt_add_resources(korvane_core "korvane_label_assets" PREFIX "/"
  FILES ${PROJECT_SOURCE_DIR}/resources/assets/branding/lockups/korvane-os-color-128h.svg)
