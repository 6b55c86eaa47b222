korvane_sources(${KORVANE_TEST_TARGET}
  ../core_next_files.h ../core_next_files.cpp ../checkout/core_next_shop.h
  core_next_sales_bridge_test.cpp sales_engine_adapter_test.cpp core_next_counter_test.cpp
  money_audit_test.cpp core_next_figures_test.cpp)
