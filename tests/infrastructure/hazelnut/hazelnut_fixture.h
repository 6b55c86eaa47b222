/*
 * Gives the hazelnut tests a database, a pinned clock and the repository under test, with helpers
 * to prepare rows and to read back what an operation wrote. Preparation mostly goes through the
 * inherited gateway and so bypasses the repository's rules and its outbox entries, while intake
 * takes the normal path. The read helpers query the tables directly, so a test does not have to
 * trust the repository's own reads.
 */
#pragma once

#include "infrastructure/database/database_fixture.h"

#include "domain/models/row_fields.h"
#include "infrastructure/repositories/sqlite_hazelnut_repository.h"

namespace korvane::test {

// A real legacy database with one farmer (balance 0), the seeded main warehouse and a pinned
// clock, and the repository over it.
class HazelnutDatabaseTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base goes first because addFarmer writes through the gateway it provides.
        LegacyDatabaseTest::SetUp();
        Clock::setInstance(m_clock);
        addFarmer(QStringLiteral("c1"), QStringLiteral("ALİ YILMAZ"), 0.0);
    }
    void TearDown() override
    {
        // The clock instance is shared by the whole process, so this test's clock must be taken
        // out before the next test runs.
        Clock::setInstance(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    // Inserts the row directly and queues nothing in the outbox. A negative balance makes a farmer
    // who is in debt.
    void addFarmer(const QString &id, const QString &name, double balance,
                   const QString &phone = QStringLiteral("05321234567"))
    {
        Json row = customer(id, name);
        row["phone"] = phone;
        row["balance"] = balance;
        gateway.insert(QStringLiteral("customers"), row);
    }

    // Sets stock and average without any batch behind them, which allows starting points an intake
    // could not create, such as an inactive warehouse.
    void addWarehouse(const QString &id, const QString &name, double stock, double average,
                      bool active = true)
    {
        WarehouseEntity w;
        w.id = id;
        w.name = name;
        w.currentStockKg = stock;
        w.averageRendiment = average;
        w.isActive = active;
        w.createdAt = w.updatedAt = m_clock->now();
        gateway.insert(QStringLiteral("warehouses"), w.toMap());
    }

    // The customer must exist, since the first row is read without a check.
    double balanceOf(const QString &customerId)
    {
        return row::real(gateway.rawQuery(QStringLiteral("SELECT balance FROM customers WHERE id = ?"),
                                          { customerId })
                                 .at(0),
                         "balance");
    }

    // The id must name a stored warehouse, because the result is dereferenced unchecked.
    WarehouseEntity warehouse(const QString &id) { return *repo.getWarehouseById(id); }

    // The outbox rows' "type:operation" in the order they were queued.
    QStringList outbox()
    {
        QStringList list;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT entity_type, operation FROM sync_outbox_v4 ORDER BY id")))
            list << row::text(row, "entity_type") + QLatin1Char(':') + row::text(row, "operation");
        return list;
    }

    // Returns a null value when nothing is queued for the entity. The query has no order, so it
    // suits entities with a single outbox row.
    Json outboxPayload(const QString &entityId)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT payload FROM sync_outbox_v4 WHERE entity_id = ?"),
                { entityId });
        return rows.empty() ? Json() : Json::parse(row::text(rows.front(), "payload").toStdString());
    }

    Rows rows(const QString &sql, const SqlArgs &args = {}) { return gateway.rawQuery(sql, args); }

    // Every table a hazelnut operation writes, counted: a refused call must leave it unchanged.
    QList<qint64> footprint()
    {
        // These are row counts, so a changed stock, remainder or balance does not show here and
        // tests check those separately.
        QList<qint64> counts;
        for (const char *table : { "customer_hazelnut_escrow", "warehouse_hazelnut_movements",
                                   "hazelnut_price_cuts", "financial_transactions",
                                   "cash_expenses", "sync_outbox_v4" })
            counts << count(QString::fromLatin1(table));
        return counts;
    }

    // Makes every later outbox enqueue fail, as a full disk or a broken table would.
    void breakOutbox()
    {
        // ABORT undoes just the failing statement and leaves the transaction open, so the rows
        // written before it disappear only if the repository rolls back. Updates are blocked as
        // well as inserts, because an enqueue may refresh an entry that is already waiting.
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER test_outbox_down BEFORE INSERT ON sync_outbox_v4 "
                "BEGIN SELECT RAISE(ABORT, 'outbox down'); END"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER test_outbox_down_update BEFORE UPDATE ON sync_outbox_v4 "
                "BEGIN SELECT RAISE(ABORT, 'outbox down'); END"));
    }

    // With no sacks and no weighed tare the net weight equals gross, so tests can reckon with the
    // number they pass. It has to be above 0 or the intake is refused.
    CustomerHazelnutEscrowEntity intake(double gross, double rendiment,
                                        const QString &warehouseId = WarehouseEntity::kMainId,
                                        const QString &customerId = QStringLiteral("c1"))
    {
        return repo.addEscrowBatch(customerId, warehouseId, gross, 0, 0, 1.0, rendiment,
                                   std::nullopt, std::nullopt);
    }

    // Time stands still unless a test moves it, so two records made without an advance in between
    // get the same time.
    std::shared_ptr<ManualClock> m_clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    // The base class, and with it database, is constructed before these members; repo in turn
    // needs shared to be declared above it.
    std::shared_ptr<DbGatewayImpl> shared = std::make_shared<DbGatewayImpl>(database);
    SqliteHazelnutRepository repo { shared };
};

} // namespace korvane::test
