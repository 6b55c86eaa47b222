korvane_sources(${KORVANE_TEST_TARGET}
  catalogue_card_test.cpp catalogue_panel_test.cpp)
