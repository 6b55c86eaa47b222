#pragma once

#include <stdexcept>

namespace korvane::crypto {

// A cryptographic operation refused its input (wrong key or nonce size, bad padding, failed
// authentication) or OpenSSL itself failed. Nothing partial is ever returned alongside it.
class CryptoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace korvane::crypto
