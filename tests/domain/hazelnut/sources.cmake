korvane_sources(${KORVANE_TEST_TARGET}
  hazelnut_calculator_test.cpp
  hazelnut_models_test.cpp
  hazelnut_stored_forms_test.cpp)
