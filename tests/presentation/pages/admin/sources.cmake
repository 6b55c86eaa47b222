korvane_sources(${KORVANE_TEST_TARGET} admin_page_fixture.h audit_center_page_test.cpp
  user_management_page_test.cpp recovery_center_page_test.cpp)
