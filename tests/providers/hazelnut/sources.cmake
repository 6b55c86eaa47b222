korvane_sources(${KORVANE_TEST_TARGET}
  hazelnut_controller_test.cpp
  hazelnut_documents_test.cpp
  hazelnut_sack_labels_test.cpp
  hazelnut_whatsapp_test.cpp)
