korvane_sources(korvane_core backup_service.h backup_service.cpp)
