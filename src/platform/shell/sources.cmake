korvane_sources(korvane_platform link_opener.h desktop_link_opener.h desktop_link_opener.cpp
                recording_link_opener.h file_sharer.h recording_file_sharer.h file_picker.h
                file_picker.cpp recording_file_picker.h picked_image.h picked_image.cpp
                system_shell.h system_shell.cpp recording_system_shell.h)
