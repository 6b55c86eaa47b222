korvane_sources(korvane_ui korvane_application.h korvane_application.cpp
                app_theme_installer.h app_theme_installer.cpp)
