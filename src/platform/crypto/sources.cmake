korvane_sources(korvane_platform
  crypto_error.h
  openssl_p.h openssl_p.cpp
  digest.h digest.cpp
  aes.h aes.cpp
  rsa.h rsa.cpp
  random.h random.cpp
  uuid.h uuid.cpp)
