korvane_sources(korvane_core
  label_media.h label_media.cpp
  canvas_label_engine.h canvas_label_engine.cpp
  canvas_order_label.h canvas_order_label.cpp canvas_order_page_painter.cpp
  sack_label_canvas.h sack_label_canvas.cpp)
korvane_sources(korvane_core
  order_content_measurement.h order_content_measurement.cpp)
