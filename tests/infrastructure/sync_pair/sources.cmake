korvane_sources(${KORVANE_TEST_TARGET}
  sync_pair_test.cpp
  hazelnut_pair_test.cpp
)
