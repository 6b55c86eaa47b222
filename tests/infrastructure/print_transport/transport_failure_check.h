#pragma once

#include "domain/printing/printing_models.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane::test {

// Runs `send` and checks that it fails with the transport code and flags given.
inline void expectTransportFailure(const std::function<void()> &send, const char *code, bool retryable, bool uncertain)
{
    try {
        send();
        ADD_FAILURE() << "expected " << code;
    } catch (const PrintTransportException &error) {
        EXPECT_EQ(error.errorCode().toStdString(), code);
        EXPECT_EQ(error.retryable(), retryable) << code;
        EXPECT_EQ(error.deliveryUncertain(), uncertain) << code;
    }
}

} // namespace korvane::test
