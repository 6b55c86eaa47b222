korvane_sources(${KORVANE_TEST_TARGET} printing_models_test.cpp)
