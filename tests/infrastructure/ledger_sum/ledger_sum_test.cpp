// The ledger sum the store works out in SQL stands in for walking every row of the customer when
// a sale checks the balance: both must give the same balance on any ledger, and the integrity
// check must raise the same alarm either way.

#include "domain/services/data_integrity_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/statement_trace.h"
#include "infrastructure/ledger/ledger_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace korvane::test {
namespace {

struct LedgerLine
{
    const char *type;
    double amount;
    double paid;
    double debt;
    bool deleted = false;
};

struct LedgerCase
{
    const char *name;
    std::vector<LedgerLine> lines;
};

class LedgerSumTest : public LedgerDatabaseTest
{
protected:
    // Raw inserts, so rows no service writes (deleted ones, unknown types) are in too.
    void addLines(const QString &customerId, const std::vector<LedgerLine> &lines)
    {
        int n = 0;
        for (const LedgerLine &line : lines) {
            Json row = Json::object();
            row["id"] = QString(customerId + QStringLiteral("-t") + QString::number(++n));
            row["type"] = line.type;
            row["customer_id"] = customerId;
            row["amount"] = line.amount;
            row["paid_amount"] = line.paid;
            row["debt_amount"] = line.debt;
            row["created_at"] = "2026-03-01T10:00:00.000";
            row["logical_clock"] = n;
            row["is_deleted"] = line.deleted ? 1 : 0;
            gateway.insert(QStringLiteral("financial_transactions"), row);
        }
    }

    double walked(const QString &customerId)
    {
        return DataIntegrityService::calculateExpectedBalance(ledger.getByCustomerId(customerId));
    }
};

TEST_F(LedgerSumTest, SumEqualsTheWalkOverEveryKindOfRow)
{
    const std::vector<LedgerCase> cases {
        { "empty", {} },
        { "sale with debt, later payment",
          { { "sale", 100.0, 40.0, 60.0 }, { "payment", 25.0, 25.0, 35.0 } } },
        { "sale without a debt amount uses amount less paid", { { "sale", 80.5, 20.25, 0.0 } } },
        { "manual debt and collection",
          { { "manual_debt", 50.0, 0.0, 50.0 }, { "collection", 30.0, 30.0, 0.0 } } },
        { "cancellation gives the open debt back",
          { { "sale", 100.0, 20.0, 80.0 },
            { "cancellation", 100.0, 20.0, 80.0 },
            { "cancellation", 30.0, 10.0, 0.0 } } },
        { "refund to the balance credits, cash refund moves nothing",
          { { "sale", 60.0, 0.0, 60.0 },
            { "refund", 15.0, 0.0, 0.0 },
            { "refund", 12.0, 12.0, 0.0 } } },
        { "deleted rows and unknown types count nothing",
          { { "sale", 70.0, 0.0, 70.0, true },
            { "payment", 5.0, 5.0, 0.0, true },
            { "adjustment", 9.0, 9.0, 9.0 },
            { "sale", 10.1, 0.0, 10.1 } } },
        { "small reals",
          { { "sale", 0.1, 0.0, 0.1 },
            { "sale", 0.2, 0.0, 0.2 },
            { "payment", 0.3, 0.3, 0.0 },
            { "sale", 337 * 12.99 / 1000, 1.0, 0.0 } } },
    };
    int n = 0;
    for (const LedgerCase &c : cases) {
        const QString id = QStringLiteral("c") + QString::number(++n);
        addCustomer(id, QStringLiteral("MÜŞTERİ"));
        addLines(id, c.lines);
        const std::optional<double> summed = ledger.sumLedgerBalance(id);
        ASSERT_TRUE(summed) << c.name;
        EXPECT_NEAR(*summed, walked(id), 1e-9) << c.name;
    }
    EXPECT_EQ(ledger.sumLedgerBalance(QStringLiteral("nobody")), 0.0);
}

TEST_F(LedgerSumTest, IntegrityCheckAlarmsOnDriftThroughTheSum)
{
    TelemetryService telemetry;
    auto customers = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    DataIntegrityService integrity(
            customers,
            std::shared_ptr<IFinancialTransactionRepository>(&ledger, [](auto *) {}),
            telemetry);
    addCustomer(QStringLiteral("c-drift"), QStringLiteral("MÜŞTERİ"));
    addLines(QStringLiteral("c-drift"),
             { { "sale", 100.0, 0.0, 100.0 }, { "payment", 40.0, 40.0, 60.0 } });
    EXPECT_TRUE(integrity.verifyLedgerInvariant(QStringLiteral("c-drift")));

    // A balance written behind the triggers' back drifts from its ledger.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = balance + 0.02 WHERE id = ?"),
                      { QStringLiteral("c-drift") });
    EXPECT_FALSE(integrity.verifyLedgerInvariant(QStringLiteral("c-drift")));
}

// The sum a check keeps and brings up to date from the rows added since must stay the sum of the
// whole ledger whatever happened to it in between, and give the integrity check the same answer
// as a store that reads every row.
// A sale's check after an earlier one reads only the ledger rows added since, not the account's
// whole history.
TEST_F(LedgerSumTest, ACheckAfterAnAppendReadsOnlyTheNewRows)
{
    const QString id = QStringLiteral("c-long");
    addCustomer(id, QStringLiteral("MÜŞTERİ"));
    addLines(id, std::vector<LedgerLine>(50, { "sale", 10.0, 0.0, 10.0 }));
    ledger.sumLedgerBalance(id);
    addCustomer(QStringLiteral("c-other"), QStringLiteral("DİĞER"));
    addLines(QStringLiteral("c-other"), { { "sale", 1.0, 0.0, 1.0 } });
    Json row = Json::object();
    row["id"] = "t-next";
    row["type"] = "payment";
    row["customer_id"] = id;
    row["amount"] = 25.0;
    row["paid_amount"] = 25.0;
    row["created_at"] = "2026-03-02T10:00:00.000";
    gateway.insert(QStringLiteral("financial_transactions"), row);

    std::optional<double> summed;
    std::vector<std::string> statements;
    {
        StatementTrace trace(gateway.connection());
        summed = ledger.sumLedgerBalance(id);
        statements = trace.statements;
    }
    EXPECT_NEAR(*summed, walked(id), 1e-9);
    const auto readsTheLedger = [](const std::string &sql) {
        return sql.find("FROM financial_transactions WHERE customer_id = ?") != std::string::npos;
    };
    ASSERT_EQ(std::count_if(statements.begin(), statements.end(), readsTheLedger), 1);
    for (const std::string &sql : statements)
        if (readsTheLedger(sql))
            EXPECT_NE(sql.find("AND rowid > ?"), std::string::npos) << sql;
}

class KeptLedgerSumTest;

struct LedgerChange
{
    const char *name;
    std::function<void(KeptLedgerSumTest &, const QString &customerId)> change;
};

void PrintTo(const LedgerChange &change, std::ostream *out)
{
    *out << change.name;
}

class KeptLedgerSumTest
    : public LedgerSumTest
    , public ::testing::WithParamInterface<LedgerChange>
{
public:
    // What a change may reach.
    using LedgerSumTest::database;
    using LedgerSumTest::gateway;
    using LedgerSumTest::ledger;

    void addLine(const QString &customerId, const QString &id, double debt)
    {
        Json row = Json::object();
        row["id"] = id;
        row["type"] = "sale";
        row["customer_id"] = customerId;
        row["amount"] = debt;
        row["paid_amount"] = 0.0;
        row["debt_amount"] = debt;
        row["created_at"] = "2026-03-02T10:00:00.000";
        gateway.insert(QStringLiteral("financial_transactions"), row);
    }

    // The ledger triggers gone, as a damaged or half-repaired file has them.
    void dropLedgerTriggers()
    {
        for (const char *name : { "trg_ft_block_update",
                                  "trg_ft_block_delete",
                                  "trg_ft_insert",
                                  "trg_ft_update",
                                  "trg_ft_delete" })
            gateway.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(name));
    }

    void onOtherConnection(const char *sql)
    {
        SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec(sql);
    }
};

TEST_P(KeptLedgerSumTest, FollowsTheWholeLedger)
{
    const QString id = QStringLiteral("c-kept");
    addCustomer(id, QStringLiteral("MÜŞTERİ"));
    addLines(id,
             { { "sale", 100.0, 0.0, 100.0 },
               { "payment", 30.0, 30.0, 70.0 },
               { "sale", 12.5, 2.5, 10.0 } });
    ASSERT_NEAR(*ledger.sumLedgerBalance(id), walked(id), 1e-9);

    GetParam().change(*this, id);

    SqliteFinancialTransactionRepository fresh(gatewayRef, QStringLiteral("kasa-1"));
    EXPECT_NEAR(*ledger.sumLedgerBalance(id), walked(id), 1e-9);
    EXPECT_NEAR(*ledger.sumLedgerBalance(id), *fresh.sumLedgerBalance(id), 1e-9);

    TelemetryService telemetry;
    auto customers = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    const auto integrityOver = [&](IFinancialTransactionRepository &store) {
        return DataIntegrityService(
                       customers,
                       std::shared_ptr<IFinancialTransactionRepository>(&store, [](auto *) {}),
                       telemetry)
                .verifyLedgerInvariant(id);
    };
    EXPECT_EQ(integrityOver(ledger), integrityOver(fresh));
}

INSTANTIATE_TEST_SUITE_P(
        Changes,
        KeptLedgerSumTest,
        ::testing::Values(
                LedgerChange { "RowAppended",
                               [](auto &t, const QString &id) {
                                   t.addLine(id, QStringLiteral("t-new"), 7.25);
                               } },
                LedgerChange { "OlderRowMarkedDeleted",
                               [](auto &t, const QString &) {
                                   t.gateway.rawUpdate(QStringLiteral(
                                           "UPDATE financial_transactions SET is_deleted = 1,"
                                           " deleted_at = '2026-03-03' WHERE id = 'c-kept-t1'"));
                               } },
                LedgerChange { "AppendRolledBack",
                               [](auto &t, const QString &id) {
                                   EXPECT_THROW(t.gateway.transaction([&] {
                                       t.addLine(id, QStringLiteral("t-undone"), 40.0);
                                       t.ledger.sumLedgerBalance(id);
                                       throw std::runtime_error("abandoned");
                                   }),
                                                std::runtime_error);
                               } },
                LedgerChange { "AppendUndoneByItsSavepoint",
                               [](auto &t, const QString &id) {
                                   t.gateway.transaction([&] {
                                       try {
                                           t.gateway.transaction([&] {
                                               t.addLine(id, QStringLiteral("t-undone"), 40.0);
                                               t.ledger.sumLedgerBalance(id);
                                               throw std::runtime_error("abandoned");
                                           });
                                       } catch (const std::runtime_error &) { }
                                   });
                               } },
                LedgerChange { "RowMarkedDeletedByAnotherConnection",
                               [](auto &t, const QString &) {
                                   t.onOtherConnection(
                                           "UPDATE financial_transactions SET is_deleted = 1"
                                           " WHERE id = 'c-kept-t2'");
                               } },
                LedgerChange { "RowReplacedWithoutTriggers",
                               [](auto &t, const QString &id) {
                                   t.dropLedgerTriggers();
                                   t.gateway.execute(QStringLiteral(
                                           "INSERT OR REPLACE INTO financial_transactions (id,"
                                           " type, customer_id, amount, paid_amount, debt_amount,"
                                           " created_at) VALUES ('c-kept-t1', 'sale', 'c-kept',"
                                           " 5, 0, 5, '2026-03-03')"));
                                   t.addLine(id, QStringLiteral("t-new"), 1.0);
                               } },
                LedgerChange { "RowDeletedWithoutTriggers",
                               [](auto &t, const QString &) {
                                   t.dropLedgerTriggers();
                                   t.gateway.rawDelete(QStringLiteral(
                                           "DELETE FROM financial_transactions WHERE id ="
                                           " 'c-kept-t2'"));
                               } },
                LedgerChange { "LedgerEmptiedAndWrittenAgain",
                               [](auto &t, const QString &id) {
                                   t.dropLedgerTriggers();
                                   t.gateway.execute(
                                           QStringLiteral("DELETE FROM financial_transactions"));
                                   t.addLine(id, QStringLiteral("t-again"), 3.0);
                               } },
                LedgerChange { "RowPutBelowTheLastRead",
                               [](auto &t, const QString &) {
                                   t.gateway.execute(QStringLiteral(
                                           "INSERT INTO financial_transactions (rowid, id, type,"
                                           " customer_id, amount, paid_amount, debt_amount,"
                                           " created_at) VALUES (-5, 't-low', 'sale', 'c-kept',"
                                           " 9, 0, 9, '2026-03-03')"));
                               } },
                LedgerChange { "ChangedWhileTheConnectionWasClosed",
                               [](auto &t, const QString &) {
                                   t.database.reset();
                                   t.onOtherConnection("UPDATE financial_transactions SET"
                                                       " is_deleted = 1 WHERE id = 'c-kept-t3'");
                               } }),
        [](const ::testing::TestParamInfo<LedgerChange> &info) { return info.param.name; });

} // namespace
} // namespace korvane::test
