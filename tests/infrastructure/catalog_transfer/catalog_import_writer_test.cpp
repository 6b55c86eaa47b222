#include "infrastructure/catalog_transfer/catalog_import_writer.h"

#include "infrastructure/database/database_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <thread>

namespace korvane::test {

namespace {

CatalogRow importRow(const char *barcode, double price = 10, qint64 quantity = 4)
{
    return { QString::fromLatin1(barcode), QStringLiteral("Yeni ad"), QStringLiteral("Yeni kategori"),
             QStringLiteral("Marka"), price, 8, QString(), quantity };
}

class CatalogImportWriterTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override { Clock::setInstance(m_clock); }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    void storeProduct(const char *id, qint64 quantity = 3, int active = 1, int deleted = 0,
                      const char *sku = nullptr)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = "Eski ad";
        row["description"] = "Eski";
        row["price"] = 1.0;
        row["quantity"] = quantity;
        row["category"] = "Eski kategori";
        row["vat"] = 18;
        row["is_active"] = active;
        row["is_deleted"] = deleted;
        row["sku"] = sku ? Json(sku) : Json(nullptr);
        row["created_at"] = "2026-01-01T00:00:00.000";
        row["updated_at"] = "2026-01-01T00:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    Json product(const char *id)
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ?"), { id });
        return rows.empty() ? Json() : rows.front();
    }

    qint64 outboxRows() { return count(QStringLiteral("sync_outbox_v4")); }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

ImportStrategy strategyOf(DuplicateResolution resolution, bool updateExisting, bool updateStock,
                          bool updatePrices = false)
{
    ImportStrategy s;
    s.addNewProducts = true;
    s.updateExistingProducts = updateExisting;
    s.updateStock = updateStock;
    s.updatePrices = updatePrices;
    s.duplicateResolution = resolution;
    return s;
}

} // namespace

TEST_F(CatalogImportWriterTest, StrategyMatrix)
{
    struct Case
    {
        const char *label;
        ImportStrategy strategy;
        int success;
        qint64 quantity;
        double price;
    };
    using R = DuplicateResolution;
    const QList<Case> cases {
        { "skip ignores the update options", strategyOf(R::skip, true, true, true), 1, 3, 1.0 },
        { "merge adds even without stock updates", strategyOf(R::merge, true, false), 2, 7, 1.0 },
        { "update without stock keeps it", strategyOf(R::update, true, false, true), 2, 3, 10.0 },
        { "update with stock replaces it", strategyOf(R::update, true, true), 2, 4, 1.0 },
        { "no updates leave it untouched", strategyOf(R::merge, false, true), 1, 3, 1.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        gateway.rawDelete(QStringLiteral("DELETE FROM products"));
        storeProduct("8690001");
        const auto counts = catalog_import::writeLegacy(gateway, { importRow("8690001"), importRow("8690002") },
                                                        c.strategy, {});
        EXPECT_EQ(counts.success, c.success);
        const Json stored = product("8690001");
        EXPECT_EQ(stored["quantity"].get<qint64>(), c.quantity);
        EXPECT_DOUBLE_EQ(stored["price"].get<double>(), c.price);
        EXPECT_EQ(stored["name"].get<QString>(), "Eski ad"); // never changed on this path
        EXPECT_EQ(product("8690002")["name"].get<QString>(), "Yeni ad");
    }
}

TEST_F(CatalogImportWriterTest, ReactivationEquivalentsAndOutbox)
{
    storeProduct("869000000001", 1, 0, 1);  // deleted, 12 digits
    storeProduct("0869000000002", 1);       // found through the 12-digit row
    storeProduct("869000000003", 1);        // both forms stored: the exact id wins
    storeProduct("0869000000003", 1);
    const auto counts = catalog_import::writeLegacy(
            gateway, { importRow("869000000001"), importRow("869000000002"), importRow("869000000003") },
            strategyOf(DuplicateResolution::update, true, true), {});
    EXPECT_EQ(counts.success, 3);
    EXPECT_EQ(product("869000000001")["is_deleted"].get<int>(), 0);
    EXPECT_EQ(product("869000000001")["is_active"].get<int>(), 1);
    EXPECT_EQ(product("0869000000002")["quantity"].get<int>(), 4);
    EXPECT_TRUE(product("869000000002").is_null());
    EXPECT_EQ(product("869000000003")["quantity"].get<int>(), 4);
    EXPECT_EQ(product("0869000000003")["quantity"].get<int>(), 1);

    const Rows outbox = gateway.rawQuery(QStringLiteral("SELECT entity_id, payload FROM sync_outbox_v4 ORDER BY entity_id"));
    ASSERT_EQ(outbox.size(), 3u);
    EXPECT_TRUE(outbox[1]["payload"].get<QString>().contains("\"reactivate_deleted\":true")
                || outbox[0]["payload"].get<QString>().contains("\"reactivate_deleted\":true"));

    // A deleted product stays deleted, and no second one is made, when updates are off.
    storeProduct("8690009", 1, 1, 1);
    EXPECT_EQ(catalog_import::writeLegacy(gateway, { importRow("8690009") },
                                          strategyOf(DuplicateResolution::update, false, false), {}).success, 0);
    EXPECT_EQ(product("8690009")["is_deleted"].get<int>(), 1);
}

TEST_F(CatalogImportWriterTest, DeduplicationAndReadyCatalogueCodes)
{
    const auto rows = catalog_import::deduplicate(
            { importRow("1234567", 1), importRow("869000000001", 2), importRow("0869000000001", 3) }, true);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].barcode, "01234567");
    EXPECT_DOUBLE_EQ(rows[1].price, 3);
}

TEST_F(CatalogImportWriterTest, DeactivationSparesSkuAndNeedsRows)
{
    storeProduct("111");
    storeProduct("222", 3, 1, 0, "8690001");
    storeProduct("333");
    ImportStrategy s = strategyOf(DuplicateResolution::skip, false, false);
    s.deactivateMissingProducts = true;
    EXPECT_EQ(catalog_import::writeLegacy(gateway, {}, s, {}).deactivated, 0);
    EXPECT_EQ(product("111")["is_active"].get<int>(), 1);

    const auto counts = catalog_import::writeLegacy(gateway, { importRow("8690001"), importRow("333") }, s, {});
    EXPECT_EQ(counts.deactivated, 1);
    EXPECT_EQ(product("111")["is_active"].get<int>(), 0);
    EXPECT_EQ(product("222")["is_active"].get<int>(), 1);
    EXPECT_EQ(product("333")["is_active"].get<int>(), 1);
}

// A failure in the third chunk leaves no product and no outbox row of the run; a sale written
// before and after the import is untouched.
TEST_F(CatalogImportWriterTest, FailureLeavesNothingOfTheRun)
{
    storeProduct("sale-product");
    gateway.execute(QStringLiteral(
            "CREATE TRIGGER fail_third_chunk BEFORE INSERT ON products WHEN NEW.id = 'r450' "
            "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    QList<CatalogRow> rows;
    for (int i = 0; i < 500; ++i)
        rows.append(importRow(QStringLiteral("r%1").arg(i).toLatin1().constData()));
    const qint64 before = count(QStringLiteral("products"));
    EXPECT_THROW(catalog_import::writeLegacy(gateway, rows, strategyOf(DuplicateResolution::skip, false, false), {}),
                 std::exception);
    EXPECT_EQ(count(QStringLiteral("products")), before);
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_FALSE(gateway.inTransaction());
    // The counter goes on writing after the failed run.
    gateway.update(QStringLiteral("products"), Json { { "quantity", 2 } }, QStringLiteral("id = ?"), { "sale-product" });
    EXPECT_EQ(product("sale-product")["quantity"].get<int>(), 2);
}

// The import's worker on a connection of its own while the counter writes on the GUI thread's,
// which waits for the file in SQLite's own wait for its lock: long enough that the lock retry
// and its pauses never come into it, and over as soon as the worker lets go.
class WorkerImportTest : public CatalogImportWriterTest
{
protected:
    void SetUp() override
    {
        CatalogImportWriterTest::SetUp();
        database.setBusyTimeoutMs(30'000);
        storeProduct("sale-product");
        // Which of the two wrote first among what was kept: a run rolled back takes its mark along.
        gateway.execute(QStringLiteral("CREATE TABLE write_order (who TEXT)"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER import_mark AFTER INSERT ON products WHEN NEW.id = 'r0' "
                "BEGIN INSERT INTO write_order VALUES ('import'); END"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER counter_mark AFTER UPDATE OF quantity ON products "
                "WHEN NEW.id = 'sale-product' BEGIN INSERT INTO write_order VALUES ('counter'); END"));
        for (int i = 0; i < 3000; ++i)
            m_rows.append(importRow(QStringLiteral("r%1").arg(i).toLatin1().constData()));
    }

    // Starts the import on a worker, and once it has written its first rows (its transaction
    // open) makes the counter's write, as a sale would.
    void importWhileTheCounterWrites()
    {
        std::atomic<bool> writing { false };
        std::thread worker([&] {
            try {
                m_counts = catalog_import::writeLegacyFile(
                        database.path(), m_rows, strategyOf(DuplicateResolution::skip, false, false), {},
                        [&](qsizetype done, qsizetype) {
                            m_told.push_back(done);
                            writing = true;
                        },
                        database.writesUnderWay());
            } catch (...) {
                m_failure = std::current_exception();
            }
            writing = true;
        });
        while (!writing)
            std::this_thread::yield();
        gateway.update(QStringLiteral("products"), Json { { "quantity", 2 } }, QStringLiteral("id = ?"),
                       { "sale-product" });
        worker.join();
    }

    QStringList writeOrder()
    {
        QStringList order;
        for (const Json &row : gateway.rawQuery(QStringLiteral("SELECT who FROM write_order ORDER BY rowid")))
            order << row["who"].get<QString>();
        return order;
    }

    QList<CatalogRow> m_rows;
    catalog_import::LegacyImportCounts m_counts;
    std::vector<qsizetype> m_told;
    std::exception_ptr m_failure;
};

// The counter's write goes in while the import runs instead of after it, and the import, written
// again after it, still leaves every product and outbox row once, its progress never going back.
TEST_F(WorkerImportTest, TheCounterWritesBeforeTheImportCommitsAndTheImportIsWholeOnce)
{
    importWhileTheCounterWrites();
    ASSERT_FALSE(m_failure);
    EXPECT_EQ(writeOrder(), (QStringList { QStringLiteral("counter"), QStringLiteral("import") }));
    EXPECT_EQ(m_counts.success, 3000);
    EXPECT_EQ(count(QStringLiteral("products")), 3001);
    EXPECT_EQ(outboxRows(), 3000);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(DISTINCT entity_id) AS n FROM sync_outbox_v4"))
                      .at(0)["n"]
                      .get<int>(),
              3000);
    EXPECT_EQ(product("sale-product")["quantity"].get<int>(), 2);
    EXPECT_TRUE(std::is_sorted(m_told.begin(), m_told.end()));
    EXPECT_EQ(std::adjacent_find(m_told.begin(), m_told.end()), m_told.end());
    ASSERT_FALSE(m_told.empty());
    EXPECT_EQ(m_told.back(), 3000);
}

// A run that gave way to the counter and then fails keeps nothing of itself, the counter's write
// untouched.
TEST_F(WorkerImportTest, AnImportThatGaveWayAndThenFailsLeavesNothingOfTheRun)
{
    gateway.execute(QStringLiteral(
            "CREATE TRIGGER fail_late BEFORE INSERT ON products WHEN NEW.id = 'r2900' "
            "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    importWhileTheCounterWrites();
    EXPECT_TRUE(m_failure);
    EXPECT_EQ(writeOrder(), QStringList { QStringLiteral("counter") });
    EXPECT_EQ(count(QStringLiteral("products")), 1);
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(product("sale-product")["quantity"].get<int>(), 2);
}

} // namespace korvane::test
