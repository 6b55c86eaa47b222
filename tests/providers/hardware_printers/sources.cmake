korvane_sources(${KORVANE_TEST_TARGET}
  printer_profile_conversion_test.cpp printer_routes_test.cpp)
