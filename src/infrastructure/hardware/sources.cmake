korvane_sources(korvane_core device_hardware_profile_service.h device_hardware_profile_service.cpp
  shared_hardware_service.h shared_hardware_service.cpp shared_hardware_worker.h
  shared_hardware_worker.cpp unified_scanner_service.h unified_scanner_service.cpp)
# Compiled on their own, so adding them did not reshuffle the unity batches of the files after.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/shared_hardware_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_hardware_worker.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
