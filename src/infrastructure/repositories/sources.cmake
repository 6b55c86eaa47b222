korvane_sources(korvane_core
  sqlite_user_repository.h sqlite_user_repository.cpp
  sqlite_audit_repository.h sqlite_audit_repository.cpp)
