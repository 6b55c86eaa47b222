# The canvas page reader is the label canvas tests' own, shared rather than copied.
korvane_sources(${KORVANE_TEST_TARGET}
  ../label_canvas/canvas_label_pages.cpp
  tspl_label_renderers_test.cpp)
