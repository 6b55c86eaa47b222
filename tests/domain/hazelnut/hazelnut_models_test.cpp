/*
 * Checks how the hazelnut records are read from JSON rows and written back. Reading fills in
 * defaults for missing optional values but throws when a required text is absent. Writing has two
 * paths, toMap for a row and toMapText for finished text, and the last test compares them byte by
 * byte over awkward values. A manual clock is in place for each test, so a time that defaults to
 * now can be compared exactly.
 */
#include "domain/models/hazelnut_models.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

Json hazelnutRow(const char *text)
{
    return Json::parse(text);
}

class HazelnutModelsTest : public ::testing::Test
{
protected:
    // Must stay above m_scoped: members are initialised in declaration order, and the scoped clock
    // is built from this pointer.
    std::shared_ptr<ManualClock> m_clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    ScopedClock m_scoped { m_clock };
};

TEST_F(HazelnutModelsTest, ReadersTakeTheirDefaults)
{
    // Only the required id is given, so the checks below see pure defaults, with the creation time
    // taken from the clock.
    const WarehouseEntity bare = WarehouseEntity::fromMap(hazelnutRow(R"({"id":"w1"})"));
    EXPECT_EQ(bare.name, "Depo");
    EXPECT_EQ(bare.averageRendiment, 50.0);
    EXPECT_TRUE(bare.isActive);
    EXPECT_EQ(bare.createdAt, m_clock->now());
    // Null counts as missing and gives the default of true. A stored 0 is false, and a number
    // other than 0, such as 2, is true.
    EXPECT_TRUE(WarehouseEntity::fromMap(hazelnutRow(R"({"id":"w1","is_active":null})")).isActive);
    EXPECT_FALSE(WarehouseEntity::fromMap(hazelnutRow(R"({"id":"w1","is_active":0})")).isActive);
    EXPECT_TRUE(WarehouseEntity::fromMap(hazelnutRow(R"({"id":"w1","is_active":2})")).isActive);
    EXPECT_EQ(WarehouseEntity::fromMap(hazelnutRow(R"({"id":"w1","capacity_kg":500})")).capacityKg,
              500.0);

    // The sack count arrives as the real 12.0 and must still become the whole number 12. The
    // creation time is text that cannot be parsed.
    const auto batch = CustomerHazelnutEscrowEntity::fromMap(hazelnutRow(
            R"({"id":"b1","customer_id":"c1","warehouse_id":"w1","sack_count":12.0,
                "created_at":"dün akşam"})"));
    EXPECT_EQ(batch.sackCount, 12);
    EXPECT_EQ(batch.status, "active");
    EXPECT_EQ(batch.rendiment, 50.0);
    EXPECT_EQ(batch.createdAt, m_clock->now()) << "an unreadable time is now, not a failure";

    EXPECT_EQ(WarehouseHazelnutMovementEntity::fromMap(
                      hazelnutRow(R"({"id":"m1","warehouse_id":"w1"})"))
                      .movementType,
              "ESCROW_IN");
    EXPECT_EQ(HazelnutPriceCutEntity::fromMap(
                      hazelnutRow(R"({"id":"p1","escrow_id":"b1","customer_id":"c1"})"))
                      .settlementType,
              "ACCOUNT_CREDIT");
}

TEST_F(HazelnutModelsTest, AMissingRequiredTextFailsTheRead)
{
    EXPECT_THROW(WarehouseEntity::fromMap(hazelnutRow(R"({"name":"Silo"})")), ArgumentError);
    // The customer id is present but is a number. It is not converted to text; it fails just like
    // a missing one.
    EXPECT_THROW(CustomerHazelnutEscrowEntity::fromMap(
                         hazelnutRow(R"({"id":"b1","customer_id":7,"warehouse_id":"w1"})")),
                 ArgumentError);
    EXPECT_THROW(HazelnutPriceCutEntity::fromMap(hazelnutRow(R"({"id":"p1","customer_id":"c"})")),
                 ArgumentError);
}

TEST_F(HazelnutModelsTest, WritersKeepTheRowOrderAndRoundTrip)
{
    CustomerHazelnutEscrowEntity batch;
    batch.id = "b1";
    batch.customerId = "c1";
    batch.warehouseId = "w1";
    batch.warehouseName = "Silo"; // joined, never written
    batch.grossKg = 1000;
    batch.sackCount = 20;
    batch.createdAt = QDateTime(QDate(2026, 9, 1), QTime(8, 0, 0, 40));
    // The same instant in UTC, so the writer has to convert it back to local time to produce the
    // text expected below.
    batch.updatedAt = batch.createdAt.toUTC();
    const Json row = batch.toMap();
    QStringList keys;
    for (auto it = row.begin(); it != row.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Fixes both the set of columns and their order. The warehouse name is absent because it does
    // not belong to this row.
    EXPECT_EQ(keys.join(','),
              "id,company_id,customer_id,warehouse_id,receipt_no,gross_kg,sack_count,tare_kg,"
              "net_kg,rendiment,remaining_kg,status,notes,created_by,created_at,updated_at");
    EXPECT_TRUE(row["company_id"].is_null());
    EXPECT_EQ(row["created_at"], "2026-09-01T08:00:00.040");
    EXPECT_EQ(row["updated_at"], "2026-09-01T08:00:00.040") << "written as local time";
    CustomerHazelnutEscrowEntity back = CustomerHazelnutEscrowEntity::fromMap(row);
    // The row does not carry the joined name, so it is put back by hand before the two records are
    // compared.
    back.warehouseName = batch.warehouseName;
    back.updatedAt = back.updatedAt.toUTC();
    EXPECT_EQ(back, batch);

    WarehouseEntity warehouse;
    warehouse.id = "w1";
    warehouse.isActive = false;
    warehouse.currentStockKg = 300;
    // The flag is written as the number 0, not as a JSON false, matching what the reader accepts.
    EXPECT_EQ(warehouse.toMap()["is_active"], 0);
    EXPECT_EQ(warehouse.toMap().size(), 10u);
    // Without a fourth argument the location keeps its old value, here none. Fields that copyWith
    // does not take, such as the stock and the active flag, are carried over.
    const WarehouseEntity edited = warehouse.copyWith("Yeni", 900, m_clock->now());
    EXPECT_EQ(edited.name, "Yeni");
    EXPECT_EQ(edited.currentStockKg, 300.0);
    EXPECT_FALSE(edited.isActive);
    EXPECT_EQ(edited.location, std::nullopt);
    EXPECT_EQ(warehouse.copyWith("Y", 1, m_clock->now(), QString("Ordu")).location, "Ordu");

    EXPECT_EQ(customerEscrowMovementTypeText(CustomerEscrowMovementType::priceCut),
              "CustomerEscrowMovementType.priceCut");
}

// The payload texts are written straight, value by value: each must be exactly json::dump of the
// record's row, whatever its texts, numbers and times hold.
TEST_F(HazelnutModelsTest, PayloadTextsAreTheDumpOfTheirRows)
{
    // One set of values is put into both record types. The optional text has three states worth
    // covering: absent, present but null or empty, and filled.
    struct Values
    {
        const char *what;
        QString text;
        std::optional<QString> optional;
        double number;
        qint64 whole;
        QDateTime when;
    };
    const QDateTime local(QDate(2026, 9, 1), QTime(8, 0, 0, 40));
    // Each row targets a place where hand-written output could drift from json::dump: escaping,
    // text that is not valid Unicode, negative zero, the switch to exponents, numbers JSON cannot
    // express, an invalid time and a year below 1000.
    const Values cases[] = {
        { "Turkish text", "Fındık Kesimi ÇĞİÖŞÜ çğıöşü", "Ordu", 1234.5, 20, local },
        { "quotes and backslashes", R"(a"b\c\\"d)", R"(\")", 0.1, -7, local.toUTC() },
        { "control characters",
          QString::fromUtf8("\t\n\r\b\f\x01\x1f\x7f"),
          QString(),
          1.0 / 3.0,
          0,
          local.addMSecs(-40) },
        { "a lone surrogate",
          QString(QChar(0xD800)) + "x" + QChar(0xDC00),
          std::nullopt,
          -0.0,
          std::numeric_limits<qint64>::max(),
          QDateTime() },
        { "huge and tiny numbers",
          "",
          std::nullopt,
          1.7976931348623157e308,
          -1,
          QDateTime(QDate(999, 1, 2), QTime(3, 4)) },
        { "tiny", "x", "", 5e-324, 1, local },
        { "many decimals", "y", std::nullopt, 123456.78901234567, 2, local },
        { "exponents", "z", std::nullopt, 1.5e-7, 3, local },
        { "the plain-decimal limit", "z", std::nullopt, 1e21, 4, local },
        { "not finite", "n", std::nullopt, std::numeric_limits<double>::quiet_NaN(), 5, local },
        { "infinite", "i", std::nullopt, -std::numeric_limits<double>::infinity(), 6, local },
    };
    for (const Values &v : cases) {
        SCOPED_TRACE(v.what);
        CustomerHazelnutEscrowEntity batch;
        batch.id = v.text;
        batch.customerId = v.text;
        batch.warehouseId = "w1";
        batch.receiptNo = v.optional;
        batch.notes = v.optional;
        batch.grossKg = batch.remainingKg = v.number;
        batch.sackCount = v.whole;
        batch.status = v.text;
        batch.createdAt = v.when;
        batch.updatedAt = local;
        // The dump of the row is the reference. The expected text is not spelled out, so a change
        // in toMap or json::dump must be matched by toMapText.
        const std::string batchText = json::dump(batch.toMap());
        EXPECT_EQ(batch.toMapText(), batchText);
        // A write's stamp stands in for a time of the same instant, whatever its zone.
        const HazelnutStamp stamps[] = { HazelnutStamp(local), HazelnutStamp(v.when) };
        for (const HazelnutStamp &stamp : stamps)
            EXPECT_EQ(batch.toMapText(&stamp), batchText);

        HazelnutPriceCutEntity cut;
        cut.id = v.text;
        cut.escrowId = cut.customerId = "b1";
        cut.companyId = v.optional;
        cut.cutKg = cut.totalAmount = v.number;
        // The opposite sign gives the same digits a second form, so negative infinity is also
        // tried as positive and negative zero as plain zero.
        cut.effectivePrice = -v.number;
        cut.settlementType = v.text;
        cut.financialTransactionId = v.optional;
        cut.createdAt = v.when;
        const std::string cutText = json::dump(cut.toMap());
        EXPECT_EQ(cut.toMapText(), cutText);
        // This record is checked with the same two stamps, so one that does not match its creation
        // time must leave the text unchanged.
        for (const HazelnutStamp &stamp : stamps)
            EXPECT_EQ(cut.toMapText(&stamp), cutText);
    }
}

} // namespace
} // namespace korvane
