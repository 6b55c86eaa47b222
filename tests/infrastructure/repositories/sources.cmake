korvane_sources(${KORVANE_TEST_TARGET} sqlite_user_repository_test.cpp)
