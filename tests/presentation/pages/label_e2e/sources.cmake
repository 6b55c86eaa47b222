korvane_sources(${KORVANE_TEST_TARGET} label_e2e_test.cpp)
