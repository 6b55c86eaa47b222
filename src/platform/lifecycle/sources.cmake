korvane_sources(korvane_platform app_lifecycle.h app_lifecycle.cpp)
korvane_sources(korvane_platform session_lock.h session_lock.cpp)
korvane_sources(korvane_platform app_exit.h app_exit.cpp)
