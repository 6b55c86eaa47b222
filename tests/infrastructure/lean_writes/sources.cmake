korvane_sources(${KORVANE_TEST_TARGET}
  lean_writes_test.cpp)
