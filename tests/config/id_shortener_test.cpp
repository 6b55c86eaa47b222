#include "config/id_shortener.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(IdShortener, ShortForms)
{
    const struct
    {
        const char *id;
        const char *shortId;
    } cases[] = {
        { "sale-550e8400-e29b-41d4-a716-446655440000", "S-440000" },
        { "SALE-ABCDEF123456", "S-123456" },
        { "sale_abc", "S-ABC" },
        { "order_1a2b3c", "O-1A2B3C" },
        { "ord-7f3e9a1b2c", "O-9A1B2C" },
        { "ord_x", "O-X" },
        { "trans-rev-abc-1714557600", "T-557600" },
        // The tail starts after whichever of "-" and "_" comes first.
        { "trans_a-b_123456789", "T-456789" },
        { "SP-000123", "SP-000123" },
        { "sp-0001234", "SP-0001234" },
        { "sp-12", "SP-12" },
        { "sp-12345a", "SP-12345" },
        { "550e8400-e29b-41d4-a716-446655440000", "550E8400" },
        { "abc", "ABC" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(IdShortener::toShortId(QString::fromLatin1(c.id)), QString::fromLatin1(c.shortId))
                << c.id;
}

} // namespace
} // namespace korvane
