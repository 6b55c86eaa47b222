korvane_sources(korvane_platform text_decoding.h text_decoding.cpp)
