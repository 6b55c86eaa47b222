korvane_sources(${KORVANE_TEST_TARGET} backup_manage_page_test.cpp backup_restart_e2e_test.cpp)
