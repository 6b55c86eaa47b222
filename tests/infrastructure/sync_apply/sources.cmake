korvane_sources(${KORVANE_TEST_TARGET}
  sync_apply_fixture.h
  sync_change_materializer_test.cpp
  sync_batch_application_test.cpp
  sync_carried_refund_test.cpp)
