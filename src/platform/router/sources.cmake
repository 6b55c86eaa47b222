korvane_sources(korvane_platform route.h router.h router.cpp)
