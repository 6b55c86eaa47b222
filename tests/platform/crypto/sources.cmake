korvane_sources(${KORVANE_TEST_TARGET} digest_test.cpp aes_test.cpp rsa_test.cpp uuid_test.cpp)
# The RSA tests make their own keys and signatures with OpenSSL.
target_link_libraries(${KORVANE_TEST_TARGET} PRIVATE OpenSSL::Crypto)
