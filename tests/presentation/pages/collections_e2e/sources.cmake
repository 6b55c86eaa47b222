korvane_sources(${KORVANE_TEST_TARGET}
  collections_e2e_test.cpp
)
