korvane_sources(korvane_core async_lock.h async_lock.cpp file_saver_helper.h file_saver_helper.cpp)
