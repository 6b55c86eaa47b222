/*
 * Holds one test that passes as soon as it runs.
 */
#include <gtest/gtest.h>
TEST(OrderWizardPaymentPlaceholder, Builds) { SUCCEED(); }
