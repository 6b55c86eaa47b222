#include "domain/models/customer_entity.h"

#include "entity_test_support.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::keysOf;

Json customerRow()
{
    return Json { { "id", "cust-1" },           { "name", "ŞÜKRÜ ÖZ" },
                  { "email", "s@example.com" }, { "address", "Kadıköy" },
                  { "phone", "05321234567" },   { "balance", -1250.75 },
                  { "credit_limit", 5000.0 },   { "created_at", "2025-01-10T09:00:00.000" } };
}

TEST(CustomerEntity, CreditLimitComesFromLiraElseFromKurusElseNone)
{
    using test::absent;
    const struct
    {
        const char *name;
        std::optional<Json> limit; // credit_limit
        std::optional<Json> minor; // credit_limit_minor
        std::optional<double> expected;
    } cases[] = {
        { "lira", 250.5, absent, 250.5 },
        { "lira_integer_wins_over_kurus", 300, 99, 300.0 },
        { "lira_text", "300.25", absent, 300.25 },
        // A lira column that is there but unreadable is no limit; kuruş is not consulted.
        { "lira_garbage", "abc", 150000, std::nullopt },
        { "null_lira_uses_kurus", nullptr, 150000, 1500.0 },
        { "absent_lira_uses_kurus", absent, 99, 0.99 },
        { "both_null", nullptr, nullptr, std::nullopt },
        { "neither", absent, absent, std::nullopt },
    };
    for (const auto &c : cases) {
        Json row { { "id", "c" } };
        if (c.limit)
            row["credit_limit"] = *c.limit;
        if (c.minor)
            row["credit_limit_minor"] = *c.minor;
        EXPECT_EQ(CustomerEntity::fromMap(row).creditLimit, c.expected) << c.name;
    }
}

TEST(CustomerEntity, KurusCreditLimitThatIsNoNumberIsRefused)
{
    const Json row { { "id", "c" },
                     { "credit_limit", nullptr },
                     { "credit_limit_minor", "150000" } };
    EXPECT_THROW(CustomerEntity::fromMap(row), ArgumentError);
}

TEST(CustomerEntity, ABlankAddressIsNoneAndIsWrittenBackEmpty)
{
    const struct
    {
        std::optional<Json> value;
        std::optional<QString> address;
    } cases[] = {
        { "  Kadıköy, İstanbul  ", QStringLiteral("Kadıköy, İstanbul") },
        { "   ", std::nullopt },
        { "", std::nullopt },
        { nullptr, std::nullopt },
        { test::absent, std::nullopt },
    };
    for (const auto &c : cases) {
        const CustomerEntity customer = CustomerEntity::fromMap(test::rowWith("address", c.value));
        EXPECT_EQ(customer.address, c.address);
        EXPECT_EQ(customer.toMap()["address"], c.address.value_or(QString()).toStdString());
    }
}

TEST(CustomerEntity, ToMapWritesTheColumnsInOrderAndLeavesTheDebtDatesOut)
{
    Json row = customerRow();
    row["oldest_debt_date"] = "2025-02-01T10:00:00.000";
    row["latest_debt_date"] = 1714557600000;
    const CustomerEntity customer = CustomerEntity::fromMap(row);
    EXPECT_EQ(customer.oldestDebtDate, QDateTime(QDate(2025, 2, 1), QTime(10, 0)));
    EXPECT_EQ(customer.latestDebtDate, QDateTime::fromMSecsSinceEpoch(1714557600000));

    const Json map = customer.toMap();
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string> { "id",
                                          "name",
                                          "email",
                                          "address",
                                          "phone",
                                          "balance",
                                          "balance_minor",
                                          "credit_limit",
                                          "credit_limit_minor",
                                          "created_at" }));
    EXPECT_EQ(map["balance_minor"], -125075);
    EXPECT_EQ(map["credit_limit_minor"], 500000);
    EXPECT_EQ(map["created_at"], "2025-01-10T09:00:00.000");
    EXPECT_EQ(CustomerEntity::fromMap(map).toMap(), map);

    CustomerEntity noLimit = customer;
    noLimit.creditLimit.reset();
    EXPECT_TRUE(noLimit.toMap()["credit_limit"].is_null());
    EXPECT_TRUE(noLimit.toMap()["credit_limit_minor"].is_null());
}

TEST(CustomerEntity, UnreadableDebtDatesAreNone)
{
    Json row = customerRow();
    row["oldest_debt_date"] = "";
    row["latest_debt_date"] = "not a date";
    const CustomerEntity customer = CustomerEntity::fromMap(row);
    EXPECT_EQ(customer.oldestDebtDate, std::nullopt);
    EXPECT_EQ(customer.latestDebtDate, std::nullopt);
}

TEST(CustomerEntity, CopyWithChangesOnlyTheBalance)
{
    const CustomerEntity customer = CustomerEntity::fromMap(customerRow());
    const CustomerEntity settled = customer.copyWith(0.0);
    Json expected = customer.toMap();
    expected["balance"] = 0.0;
    expected["balance_minor"] = 0;
    EXPECT_EQ(settled.toMap(), expected);
}

} // namespace
} // namespace korvane
