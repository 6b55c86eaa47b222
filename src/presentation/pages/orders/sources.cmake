# The order wizard: its shared state and frame.
korvane_sources(korvane_ui
  order_creation_dialog_state.h order_creation_dialog_state.cpp)
