korvane_sources(${KORVANE_TEST_TARGET} customer_detail_fixture.h customer_details_page_test.cpp)
