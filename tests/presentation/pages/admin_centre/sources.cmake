korvane_sources(${KORVANE_TEST_TARGET} admin_centre_fixture.h admin_page_test.cpp about_page_test.cpp
  support_page_test.cpp root_view_updates_test.cpp admin_centre_e2e_test.cpp)
