korvane_sources(${KORVANE_TEST_TARGET} desktop_shell_test.cpp)
korvane_sources(${KORVANE_TEST_TARGET}
  app_notification_host_test.cpp number_entry_test.cpp paged_list_controller_test.cpp
  responsive_layout_test.cpp cutoff_maintenance_banner_test.cpp kit_screenshot_test.cpp
  keyboard_wedge_scanner_test.cpp product_image_painter_test.cpp kit_input_test.cpp
  kit_shadow_test.cpp host_overlay_test.cpp)
