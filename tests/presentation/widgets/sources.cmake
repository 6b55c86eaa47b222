korvane_sources(${KORVANE_TEST_TARGET} desktop_shell_test.cpp)
