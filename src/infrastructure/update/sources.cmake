korvane_sources(korvane_core
  version_checker.h version_checker.cpp
  update_info.h update_info.cpp
  update_scripts.h update_scripts.cpp
  release_manager_service.h release_manager_service.cpp
  rollback_manager.h rollback_manager.cpp)
