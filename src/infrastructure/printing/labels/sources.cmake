korvane_sources(korvane_core
  tspl_command_stream.h tspl_command_stream.cpp
  tspl_text_fitting.h tspl_text_fitting.cpp
  label_data.h label_data.cpp
  tspl_logo_bitmap.h tspl_logo_bitmap.cpp
  product_label_text_engine.h product_label_text_engine.cpp
  order_label_text_engine.h order_label_text_engine.cpp
  label_print_requests.h label_print_requests.cpp)
