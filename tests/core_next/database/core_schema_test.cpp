// The Core Next schema: a new file's listing pinned by a golden file, the creation batch
// changing nothing on a second run, and files of every older version upgraded to the same
// schema, with the steps' own changes to their rows.

#include "../core_next_files.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/database/core_schema_definitions.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

using core_next::CoreAppDatabase;
using core_next::CoreSchemaDefinitions;

QString goldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/infrastructure/database/golden/core_next_v7_schema.txt");
}

QString freshListing(bool columnsByName)
{
    auto database = CoreAppDatabase::open(QStringLiteral(":memory:"));
    return test::coreNextSchemaListing(database->targetDb(), columnsByName);
}

TEST(CoreSchemaTest, ANewFileMatchesTheGoldenListing)
{
    const QString actual = freshListing(false);
    QFile golden(goldenPath());
    if (qEnvironmentVariableIsSet("KORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath();
    EXPECT_EQ(actual, QString::fromUtf8(golden.readAll()))
            << "rerun with KORVANE_UPDATE_GOLDEN=1 after an intended schema change";
    EXPECT_EQ(CoreSchemaDefinitions::tableStatements().size(), 24);
    EXPECT_EQ(CoreSchemaDefinitions::indexStatements().size(), 42);
}

TEST(CoreSchemaTest, RunningTheBatchOnAFileThatHasItChangesNothing)
{
    test::TempDir dir;
    auto database = CoreAppDatabase::open(dir.filePath(QStringLiteral("core.db")));
    SQLite::Database &db = database->targetDb();
    db.exec("INSERT INTO customers (id, name, balance_cents, updated_at) VALUES ('c', 'A', -5, 1)");
    const QString schema = test::coreNextSchemaListing(db);
    const QString rows = test::coreNextDump(db);
    CoreSchemaDefinitions::createAll(db);
    EXPECT_EQ(test::coreNextSchemaListing(db), schema);
    EXPECT_EQ(test::coreNextDump(db), rows);
}

TEST(CoreSchemaTest, EveryOlderVersionUpgradesToTheNewSchema)
{
    // The upgrade appends the columns it adds, so only the column order may differ.
    const QString expected = freshListing(true);
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
        test::writeCoreNextFileOfVersion(path, version);
        {
            SQLite::Database old(path.toStdString(), SQLite::OPEN_READONLY);
            ASSERT_LT(test::coreNextTableCount(old) + test::coreNextIndexCount(old), 24 + 42);
        }
        auto database = CoreAppDatabase::open(path);
        EXPECT_EQ(test::coreNextSchemaListing(database->targetDb(), true), expected);
        EXPECT_EQ(database->targetDb().execAndGet("PRAGMA user_version").getInt(), 7);
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".pre_upgrade_v%1.bak").arg(version)));
    }
}

TEST(CoreSchemaTest, TheSyncEventStepAddsOnlyMissingColumnsAndLowerCasesTheOldKinds)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    test::writeCoreNextFileOfVersion(path, 1);
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("ALTER TABLE sync_events ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0");
        db.exec("INSERT INTO sync_events (event_id, entity_type, entity_id, operation, "
                "payload_json, client_timestamp, sync_state, attempts) VALUES "
                "('e1', 'SALE', 's', 'UPSERT', '{}', 1, 'PENDING', 4), "
                "('e2', 'PRODUCT', 'p', 'UPSERT', '{}', 2, 'PENDING', 0), "
                "('e3', 'CUSTOMER', 'c', 'UPSERT', '{}', 3, 'PENDING', 0), "
                "('e4', 'ORDER', 'o', 'UPSERT', '{}', 4, 'PENDING', 0), "
                "('e5', 'Sale', 's2', 'UPSERT', '{}', 5, 'PENDING', 0)");
    }
    auto database = CoreAppDatabase::open(path);
    const Rows rows = database->executor().rawQuery(
            QStringLiteral("SELECT event_id, entity_type, attempts, base_revision, "
                           "causal_sequence, group_id FROM sync_events ORDER BY event_id"),
            {});
    const std::vector<std::pair<const char *, qint64>> expected {
        { "sale", 4 }, { "product", 0 }, { "customer", 0 }, { "ORDER", 0 }, { "Sale", 0 }
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["entity_type"], expected[i].first);
        EXPECT_EQ(rows[i]["attempts"], expected[i].second);
        EXPECT_EQ(rows[i]["base_revision"], 0);
        EXPECT_EQ(rows[i]["causal_sequence"], 0);
        EXPECT_TRUE(rows[i]["group_id"].is_null());
    }
}

TEST(CoreSchemaTest, TheLedgerRebuildKeepsEveryRowFillingWhatItLacksAndDropsDuplicates)
{
    struct Shape
    {
        const char *name;
        // Columns the old table has beyond the oldest shape.
        std::vector<const char *> extraColumns;
        const char *insert;
        const char *expected;
    };
    const std::vector<Shape> shapes {
        { "oldest",
          {},
          "INSERT INTO ledger_entries VALUES ('l1', 'c', 'debitSale', 500, 10), "
          "('l1', 'c', 'debitSale', 900, 11), ('l2', 'c', 'creditRefund', 200, 12)",
          "l1 c NULL debitSale 500 0  10|l2 c NULL creditRefund 200 0  12" },
        { "with description and balance",
          { "description TEXT", "balance_after_cents INTEGER" },
          "INSERT INTO ledger_entries VALUES ('l1', 'c', 'debitSale', 500, 10, 'Fiş #1', -500)",
          "l1 c NULL debitSale 500 -500 Fiş #1 10" },
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
        test::writeCoreNextFileOfVersion(path, 3);
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO customers (id, name, updated_at) VALUES ('c', 'A', 1)");
            for (const char *column : shape.extraColumns)
                db.exec(std::string("ALTER TABLE ledger_entries ADD COLUMN ") + column);
            db.exec(shape.insert);
        }
        auto database = CoreAppDatabase::open(path);
        QStringList rows;
        SQLite::Statement read(database->targetDb(),
                               "SELECT id, customer_id, IFNULL(reference_sale_id, 'NULL'), "
                               "entry_type, amount_cents, balance_after_cents, description, "
                               "created_at FROM ledger_entries ORDER BY id");
        while (read.executeStep()) {
            QStringList values;
            for (int i = 0; i < 8; ++i)
                values << QString::fromStdString(read.getColumn(i).getString());
            rows << values.join(QLatin1Char(' '));
        }
        EXPECT_EQ(rows.join(QLatin1Char('|')), QString::fromUtf8(shape.expected));
    }
}

TEST(CoreSchemaTest, TheBranchStepSkipsATableTheFileLacks)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    test::writeCoreNextFileOfVersion(path, 5);
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE order_items; DROP TABLE orders;");
    }
    auto database = CoreAppDatabase::open(path);
    SQLite::Database &db = database->targetDb();
    for (const char *table : { "sales", "stock_movements", "cash_transactions" })
        EXPECT_TRUE(CoreSchemaDefinitions::columnNames(db, QLatin1String(table))
                            .contains(QStringLiteral("branch_id")))
                << table;
    EXPECT_FALSE(CoreSchemaDefinitions::tableExists(db, QStringLiteral("orders")));
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_orders_branch'")
                      .getInt(),
              0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                            "'idx_stock_movements_branch'")
                      .getInt(),
              1);
}

} // namespace
} // namespace korvane
