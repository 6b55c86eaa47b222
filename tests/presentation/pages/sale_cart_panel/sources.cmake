korvane_sources(${KORVANE_TEST_TARGET} cart_panel_test.cpp)
