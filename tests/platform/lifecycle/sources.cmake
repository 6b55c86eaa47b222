korvane_sources(${KORVANE_TEST_TARGET} app_lifecycle_test.cpp session_lock_test.cpp)
