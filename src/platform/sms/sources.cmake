korvane_sources(korvane_platform sms_platform.h sms_platform.cpp)
