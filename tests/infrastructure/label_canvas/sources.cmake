korvane_sources(${KORVANE_TEST_TARGET}
  canvas_label_pages.h canvas_label_pages.cpp
  canvas_label_engine_test.cpp
  canvas_labels_test.cpp
  label_barcode_scan_test.cpp
  label_media_test.cpp)
