korvane_sources(korvane_ui dialog_task.h dialog_task.cpp desktop_file_picker.h
                desktop_file_picker.cpp desktop_file_sharer.h desktop_file_sharer.cpp)
