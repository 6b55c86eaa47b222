korvane_sources(${KORVANE_TEST_TARGET} print_e2e_support.h print_queue_e2e_test.cpp
                print_receipt_pictures_test.cpp)
