/*
 * Checks that the business profile is kept as a single row, and that the record converts to and
 * from a database row without loss. The fixture's tests go through the repository and a real
 * table; the `BusinessProfileTest` cases need no database and work on JSON rows alone. The last
 * test ties the two together by comparing the record's keys with the table's columns.
 */
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_business_profile_repository.h"
#include "platform/errors/format_error.h"

namespace korvane {
namespace {

class SqliteBusinessProfileRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        // The tests need an empty table, so that the first save is an insert and `getProfile`
        // starts with no value.
        gateway.delete_(QStringLiteral("business_profile"));
    }

    BusinessProfile profile(const QString &name)
    {
        BusinessProfile p;
        p.name = name;
        p.ownerName = QStringLiteral("Ayşe Yılmaz");
        p.phone = QStringLiteral("05551234567");
        p.taxIncluded = true;
        return p;
    }

    std::shared_ptr<DbGateway> shared
            = std::make_shared<DbGatewayImpl>(database);
    SqliteBusinessProfileRepository repo { shared };
};

TEST_F(SqliteBusinessProfileRepositoryTest, SaveInsertsThenUpdatesTheOneRowWhateverIdIsGiven)
{
    EXPECT_FALSE(repo.getProfile().has_value());
    repo.saveProfile(profile(QStringLiteral("Çınar Market")));
    const auto first = repo.getProfile();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->updatedAt.has_value());

    // The id 999 matches no row, yet the save must update the existing one and keep its id. Only
    // this second save sets `updatedAt`; the insert leaves it empty.
    BusinessProfile next = profile(QStringLiteral("Çınar Bakkal"));
    next.id = 999;
    repo.saveProfile(next);
    EXPECT_EQ(count(QStringLiteral("business_profile")), 1);
    const auto second = repo.getProfile();
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->name, QStringLiteral("Çınar Bakkal"));
    EXPECT_TRUE(second->updatedAt.has_value());
    EXPECT_TRUE(second->taxIncluded);
}

TEST(BusinessProfileTest, FromMapReadsFallbacksAndStrictFlags)
{
    struct Case
    {
        const char *row;
        bool taxIncluded;
        QString currency;
    };
    // Only the number 1 turns the tax flag on: 2, 0 and a missing value all read as false. The
    // currency falls back to ₺ when it is missing or null, while a given one is kept.
    const Case cases[] = {
        { R"({"name":"A","tax_included":1,"created_at":"2026-12-15T05:26:48.040"})", true, "₺" },
        { R"({"name":"A","tax_included":2,"created_at":"2026-12-15T05:26:48.040"})", false, "₺" },
        { R"({"name":"A","tax_included":0,"currency":"$"})", false, "$" },
        { R"({"name":"A","currency":null})", false, "₺" },
    };
    for (const Case &c : cases) {
        const BusinessProfile p = BusinessProfile::fromMap(*json::parse(c.row));
        EXPECT_EQ(p.taxIncluded, c.taxIncluded) << c.row;
        EXPECT_EQ(p.currency, c.currency) << c.row;
        EXPECT_EQ(p.email, std::nullopt) << c.row;
    }
    EXPECT_THROW(BusinessProfile::fromMap(*json::parse(R"({"name":"A","created_at":"dün"})")),
                 FormatError);
    // A name of the wrong type must fail instead of being turned into text; which exception it
    // raises is left open.
    EXPECT_ANY_THROW(BusinessProfile::fromMap(*json::parse(R"({"name":5})")));
}

TEST(BusinessProfileTest, ToMapRoundTripsWithoutIdOrVersion)
{
    BusinessProfile p;
    p.id = 3;
    p.name = QStringLiteral("Çınar");
    p.email = QStringLiteral("a@b.c");
    p.updatedAt = QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    const Json row = p.toMap();
    EXPECT_FALSE(row.contains("id"));
    EXPECT_FALSE(row.contains("version"));
    EXPECT_EQ(row["updated_at"], "2026-12-15T05:26:48.040");
    // The row carries no id, so it is put back by hand before the two records can compare equal.
    BusinessProfile back = BusinessProfile::fromMap(row);
    back.id = 3;
    EXPECT_EQ(back, p);
    EXPECT_EQ(p.toString(), QStringLiteral("BusinessProfile(Çınar, type: , city: )"));
}

// The record writes every column of a fresh database's table but two it leaves to others: the row
// id, which it only reads, and `version`, the cloud's company version.
TEST_F(SqliteBusinessProfileRepositoryTest, TheRecordWritesTheTablesColumnsButIdAndVersion)
{
    QStringList expected = columnsOf(QStringLiteral("business_profile"));
    // The asserts fail if either column leaves the table, so an exemption cannot outlive its
    // column. An empty record is enough for the comparison because `toMap` writes unset fields as
    // keys too.
    ASSERT_TRUE(expected.removeOne(QStringLiteral("id")));
    ASSERT_TRUE(expected.removeOne(QStringLiteral("version")));
    EXPECT_EQ(sortedKeys(BusinessProfile().toMap()), expected);
}

} // namespace
} // namespace korvane
