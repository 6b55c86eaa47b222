korvane_sources(korvane_core hazelnut_controller.h hazelnut_controller.cpp hazelnut_providers.h
  hazelnut_providers.cpp)
