korvane_sources(${KORVANE_TEST_TARGET} printing_models_test.cpp printing_stored_forms_test.cpp)
