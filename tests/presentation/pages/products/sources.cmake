korvane_sources(${KORVANE_TEST_TARGET}
  product_page_fixture.h
  product_form_values_test.cpp
  product_form_page_test.cpp
  product_image_test.cpp
  catalog_import_wizard_test.cpp
  catalog_settings_page_test.cpp
  products_page_fixture.h
  products_page_test.cpp
  products_page_screenshot_test.cpp)
target_link_libraries(${KORVANE_TEST_TARGET} PRIVATE PkgConfig::LIBZIP)
