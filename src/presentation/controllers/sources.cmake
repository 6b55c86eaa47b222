korvane_sources(korvane_ui about_controller.h about_controller.cpp)
