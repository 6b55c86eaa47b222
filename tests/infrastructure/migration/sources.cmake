korvane_sources(${KORVANE_TEST_TARGET} cutoff_maintenance_lock_test.cpp)
