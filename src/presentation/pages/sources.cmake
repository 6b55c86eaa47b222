korvane_sources(korvane_ui splash_painting.h splash_painting.cpp branded_splash_screen
                        .h branded_splash_screen.cpp)
