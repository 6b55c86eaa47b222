korvane_sources(${KORVANE_TEST_TARGET}
  sync_cycle_fixture.h
  sync_dependency_order_test.cpp
  sync_cycle_push_test.cpp
  sync_cycle_pull_test.cpp
  sync_resets_test.cpp
  sync_recovery_passes_test.cpp
)
