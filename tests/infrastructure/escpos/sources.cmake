korvane_sources(${KORVANE_TEST_TARGET}
  escpos_codecs_test.cpp
  print_asset_encoder_test.cpp
  escpos_receipt_layout_test.cpp
  escpos_receipt_renderer_test.cpp)
