korvane_sources(korvane_platform preferences.h preferences.cpp json_object_preferences.h
                json_object_preferences.cpp in_memory_preferences.h json_file_preferences.h
                json_file_preferences.cpp)
