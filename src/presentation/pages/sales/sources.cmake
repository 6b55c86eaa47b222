korvane_sources(korvane_ui
  catalogue_card_delegate.h catalogue_card_delegate.cpp
  catalogue_panel.h catalogue_panel.cpp)
