korvane_sources(${KORVANE_TEST_TARGET}
  sales_engine.h
  sales_service_test.cpp
  sales_service_providers_test.cpp
  sale_lines_test.cpp
  sales_loop_test.cpp
  sales_cloud_test.cpp)
