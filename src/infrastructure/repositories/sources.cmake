korvane_sources(korvane_core
  sqlite_user_repository.h sqlite_user_repository.cpp)
