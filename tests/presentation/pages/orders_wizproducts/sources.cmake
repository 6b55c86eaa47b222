korvane_sources(${KORVANE_TEST_TARGET} order_wizard_products_test.cpp)
