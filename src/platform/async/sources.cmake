korvane_sources(korvane_platform async.h async.cpp completer.h alive_guard.h timer_source.h
  timer_source.cpp)
