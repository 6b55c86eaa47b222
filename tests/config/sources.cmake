korvane_sources(${KORVANE_TEST_TARGET}
  device_manager_test.cpp
  environment_config_test.cpp
  id_shortener_test.cpp
  turkish_normalization_test.cpp)
