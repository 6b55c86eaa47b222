korvane_sources(${KORVANE_TEST_TARGET}
  audit_log_service_test.cpp
  auth_service_test.cpp
  dataset_loader_service_test.cpp
  product_image_test_support.h
  product_image_files_test.cpp
  product_image_peer_service_test.cpp
  product_image_peer_netns_test.cpp)
