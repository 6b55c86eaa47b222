korvane_sources(${KORVANE_TEST_TARGET} branded_splash_screen_test.cpp sign_in_shell_test.cpp
  auth_screens_test.cpp catalog_path_test.cpp)
