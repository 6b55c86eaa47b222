korvane_sources(${KORVANE_TEST_TARGET}
  release_fixture.h
  version_comparison_test.cpp
  release_check_test.cpp
  update_download_test.cpp
  update_verification_test.cpp
  update_runner_test.cpp
  rollback_manager_test.cpp)
