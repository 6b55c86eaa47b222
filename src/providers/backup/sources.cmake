korvane_sources(korvane_core backup_controller.h backup_controller.cpp backup_providers.h
  backup_providers.cpp recovery_providers.h recovery_providers.cpp)
