korvane_sources(${KORVANE_TEST_TARGET} hazelnut_e2e_fixture.h hazelnut_e2e_test.cpp)
