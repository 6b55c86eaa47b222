korvane_sources(korvane_platform log_categories.h log_categories.cpp process_memory.h process_memory.cpp)
