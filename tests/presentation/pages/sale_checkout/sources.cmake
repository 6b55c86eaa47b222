korvane_sources(${KORVANE_TEST_TARGET} checkout_section_test.cpp)
