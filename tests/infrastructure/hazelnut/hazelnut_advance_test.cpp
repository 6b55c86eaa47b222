/*
 * Tests farmer advances and the per-farmer escrow history against a real database. An advance is
 * recorded through the repository and then read back as raw ledger, drawer and balance values. The
 * history is fed by intakes and cuts made through the repository, or by rows written straight into
 * the tables where a test needs a particular stored time or a cut without a batch. The history
 * comes newest first, while its running balance is added up from the oldest line to the newest.
 */
#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include <QScopeGuard>

#include <ctime>

namespace korvane {
namespace {

class HazelnutAdvanceTest : public test::HazelnutDatabaseTest
{ };

// One advance of 2500 per payment method. Each must add a debt row to the ledger, but only cash
// may add a row to the drawer.
TEST_F(HazelnutAdvanceTest, AdvanceIsADebtAndCashLeavesTheDrawer)
{
    const struct
    {
        // The description shows the commitment in Turkish number format and drops the bracket when
        // it is 0 or missing: 1500.5 gives "1.500,5 kg", while 1500.0 gives "1.500 kg" without a
        // decimal.
        const char *method;
        std::optional<double> commitment;
        QString description;
        // A missing commitment is stored as 0.0, so the metadata has the key in the last case too.
        double commitmentInMetadata;
        qint64 drawerRows;
    } cases[] = {
        { "bank_transfer", 1500.0, "Fındık Karşılığı Hasat Avansı (1.500 kg taahhüt)", 1500.0, 0 },
        { "cash", 1500.5, "Fındık Karşılığı Hasat Avansı (1.500,5 kg taahhüt)", 1500.5, 1 },
        { "cash", 0.0, "Fındık Karşılığı Hasat Avansı", 0.0, 1 },
        { "card", std::nullopt, "Fındık Karşılığı Hasat Avansı", 0.0, 0 },
    };
    int farmer = 0;
    for (const auto &c : cases) {
        // A new farmer for each case starts with balance 0 and no ledger rows, which the checks on
        // the clock and the balance below rely on.
        const QString customer = QStringLiteral("a%1").arg(++farmer);
        addFarmer(customer, "HASAN", 0);
        const qint64 drawerBefore = count("cash_expenses");
        repo.recordAdvancePayment(customer, "HASAN", 2500, c.method, c.commitment,
                                  QString("2026"), std::nullopt);
        const Rows ledger = rows(
                QStringLiteral("SELECT * FROM financial_transactions WHERE customer_id = ?"),
                { customer });
        ASSERT_EQ(ledger.size(), 1u);
        const Json &row = ledger[0];
        EXPECT_EQ(row["type"], "manual_debt");
        EXPECT_EQ(row["amount"], 2500.0);
        // Minor units are hundredths: 2500.0 is stored as 250000.
        EXPECT_EQ(row["amount_minor"], 250000);
        EXPECT_EQ(row["debt_amount_minor"], 250000);
        EXPECT_EQ(row["paid_amount"], 0.0);
        // An advance has no other record to point to, so its ledger row refers to itself.
        EXPECT_EQ(row["reference_id"], row["id"]);
        EXPECT_EQ(row["logical_clock"], 1) << "the clock counts this farmer's rows";
        EXPECT_EQ(row::text(row, "description"), c.description) << c.method;
        const Json meta = Json::parse(row::text(row, "metadata").toStdString());
        // Parsing and dumping the expected text evens out its spacing. Comparing dumps instead of
        // values also tells 1500.0 from 1500, which are equal as JSON numbers; the 'f' format with
        // one decimal is what makes the expected number a floating-point one.
        EXPECT_EQ(meta.dump(),
                  Json::parse(QStringLiteral(R"({"source":"hazelnut_advance","commitment_kg":%1,)"
                                             R"("season":"2026","payment_method":"%2","notes":""})")
                                      .arg(c.commitmentInMetadata, 0, 'f', 1)
                                      .arg(QString::fromLatin1(c.method))
                                      .toStdString())
                          .dump());
        // A negative balance is what the farmer owes, and it is the same for cash and for the
        // other methods.
        EXPECT_EQ(balanceOf(customer), -2500.0);
        EXPECT_EQ(count("cash_expenses") - drawerBefore, c.drawerRows) << c.method;
    }
    const Json cash = rows(QStringLiteral("SELECT * FROM cash_expenses")).at(0);
    EXPECT_EQ(cash["category"], "Fındık Avansı");
    EXPECT_EQ(cash["amount"], 2500.0);
    EXPECT_EQ(row::text(cash, "description"), "Fındık Karşılığı Avans Ödemesi - HASAN");
}

TEST_F(HazelnutAdvanceTest, AFailingEnqueueRollsBothRowsBack)
{
    // Cash is the method that writes both a ledger and a drawer row, so this call shows that both
    // go when the later enqueue fails.
    breakOutbox();
    EXPECT_THROW(repo.recordAdvancePayment("c1", "ALİ", 100, "cash", {}, {}, {}), std::exception);
    EXPECT_EQ(count("financial_transactions"), 0);
    EXPECT_EQ(count("cash_expenses"), 0);
    EXPECT_EQ(balanceOf("c1"), 0.0);
}

TEST_F(HazelnutAdvanceTest, HistoryRunsTheEscrowBalance)
{
    // The balance runs 1000, then 1000 - 400 = 600, then 600 - 599.9996 = 0.0004, which is shown
    // as 0. The clock moves before each step so that the lines have different times and a fixed
    // order.
    const auto batch = intake(1000, 50);
    m_clock->advanceMs(1000);
    const auto first = repo.cutEscrowPrice(batch.id, 100, 400, HazelnutSettlement::accountCredit,
                                           "ALİ", {});
    m_clock->advanceMs(1000);
    const auto second = repo.cutEscrowPrice(batch.id, 100, 599.9996,
                                            HazelnutSettlement::cashPaid, "ALİ", {});
    // A cut of a batch that is not this farmer's (synced in from elsewhere).
    m_clock->advanceMs(1000);
    // Inserted straight into the table, because the repository refuses to cut a batch it cannot
    // find. With 0 kg the row cannot shift a running balance, and being the newest it must come
    // out first.
    HazelnutPriceCutEntity stray;
    stray.id = "stray";
    stray.escrowId = "elsewhere";
    stray.customerId = "c1";
    stray.cutKg = 0;
    stray.createdAt = m_clock->now();
    gateway.insert(QStringLiteral("hazelnut_price_cuts"), stray.toMap());

    const QList<CustomerEscrowMovementEntity> lines = repo.getCustomerEscrowMovements("c1");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].id, "stray");
    // Receipt and warehouse come from the batch, so a cut whose batch is not found has neither,
    // but is still listed.
    EXPECT_EQ(lines[0].receiptNo, std::nullopt);
    EXPECT_EQ(lines[0].warehouseId, std::nullopt);
    EXPECT_EQ(lines[1].id, second.id);
    EXPECT_EQ(lines[1].type, CustomerEscrowMovementType::priceCut);
    EXPECT_EQ(lines[1].runningBalanceKg, 0.0) << "0.0004 kg of noise shows as 0";
    EXPECT_EQ(lines[1].settlementType, "CASH_PAID");
    EXPECT_EQ(lines[1].receiptNo, batch.receiptNo);
    EXPECT_EQ(lines[1].grossKg, std::nullopt);
    EXPECT_EQ(lines[2].id, first.id);
    EXPECT_EQ(lines[2].runningBalanceKg, 600.0);
    // 400 kg at a base price of 100; at rendiment 50 the base price applies unchanged, giving
    // 40000.
    EXPECT_EQ(lines[2].totalAmount, 40000.0);
    EXPECT_EQ(lines[3].type, CustomerEscrowMovementType::escrowIn);
    EXPECT_EQ(lines[3].runningBalanceKg, 1000.0);
    EXPECT_EQ(lines[3].grossKg, 1000.0);
    EXPECT_EQ(lines[3].sackCount, 0);
    EXPECT_EQ(lines[3].warehouseName, "Ana Depo (Silo 1)");
}

TEST_F(HazelnutAdvanceTest, HistoryOrdersLocalAndUtcTimesByTheirInstant)
{
    // The batch is stored in local time; the cut came from a workstation that wrote UTC. As
    // text the cut sorts first, as instants it is half an hour after the batch.
    const auto batch = intake(1000, 50);
    // A stored time without a suffix is local. In a zone three hours ahead of UTC, 09:00 is 06:00
    // UTC, so the cut at 06:30 UTC comes after it.
    gateway.rawUpdate(QStringLiteral("UPDATE customer_hazelnut_escrow SET created_at = ? WHERE id = ?"),
                      { QStringLiteral("2026-08-01T09:00:00.000"), batch.id });
    HazelnutPriceCutEntity cut;
    cut.id = "utc-cut";
    cut.escrowId = batch.id;
    cut.customerId = "c1";
    cut.cutKg = 400;
    Json row = cut.toMap();
    // The trailing Z marks the time as UTC. It is set on the row after toMap, so the text reaches
    // the table exactly as written here.
    row["created_at"] = "2026-08-01T06:30:00.000Z";
    gateway.insert(QStringLiteral("hazelnut_price_cuts"), row);

    const QList<CustomerEscrowMovementEntity> lines = repo.getCustomerEscrowMovements("c1");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, "utc-cut");
    // 1000 - 400: the cut may only be counted after the batch. Ordering by text would run the
    // balance the other way round.
    EXPECT_EQ(lines[0].runningBalanceKg, 600.0);
    EXPECT_EQ(lines[0].date, QDateTime(QDate(2026, 8, 1), QTime(6, 30), Qt::UTC));
    EXPECT_EQ(lines[1].id, batch.id);
    EXPECT_EQ(lines[1].runningBalanceKg, 1000.0);
    EXPECT_EQ(lines[1].date, QDateTime(QDate(2026, 8, 1), QTime(9, 0), Qt::LocalTime));
}

// The history reads each stored local time at the offset of the line before when that offset
// still holds there; across a change of offset it must read the wall time afresh.
TEST_F(HazelnutAdvanceTest, HistoryReadsLocalTimesAcrossChangesOfOffset)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library picks up a changed TZ only through tzset, so the two calls belong together,
    // here and in the guard below.
    tzset();
    // Runs however the test is left, including the early return of a failed ASSERT, so later tests
    // do not run in the Berlin zone.
    const auto restoreZone = qScopeGuard([&] {
        qputenv("TZ", zoneBefore);
        tzset();
    });
    // Takes in 100 kg through the repository, then overwrites the stored time. The returned id is
    // random, so the expected lines below refer to it by variable.
    const auto batchAt = [&](const char *when) {
        const auto batch = intake(100, 50);
        gateway.rawUpdate(
                QStringLiteral("UPDATE customer_hazelnut_escrow SET created_at = ? WHERE id = ?"),
                { QString::fromLatin1(when), batch.id });
        return batch.id;
    };
    // Writes a cut of 1 kg straight into the table, leaving the remainder of the batch alone.
    // Every such line therefore lowers the running balance by exactly 1, and the id serves as a
    // label.
    const auto cutAt = [&](const char *id, const QString &batch, const char *when) {
        HazelnutPriceCutEntity cut;
        cut.id = QString::fromLatin1(id);
        cut.escrowId = batch;
        cut.customerId = "c1";
        cut.cutKg = 1;
        Json row = cut.toMap();
        row["created_at"] = when;
        gateway.insert(QStringLiteral("hazelnut_price_cuts"), row);
    };
    // Clocks went forward at 02:00 on 30 March and back at 03:00 on 26 October 2025; 02:15 and
    // 02:45 that night were shown twice.
    const QString spring = batchAt("2025-03-30T01:59:59.000");
    // One second after the batch as an instant, although the clock shows an hour more. Read at the
    // batch's winter offset it would land an hour late.
    cutAt("after the gap", spring, "2025-03-30T03:00:00.000");
    cutAt("summer", spring, "2025-03-30T03:30:00.000");
    // Still summer time, so the line before, from March, has the same offset and it may be reused
    // across the months.
    const QString autumn = batchAt("2025-10-26T01:30:00.000");
    cutAt("first twice-shown", autumn, "2025-10-26T02:15:00.000");
    cutAt("second twice-shown", autumn, "2025-10-26T02:45:00.000");
    cutAt("winter", autumn, "2025-10-26T03:10:00.000");
    // Same stored time as the cut before it. The batch is counted first, so the balance goes 196 +
    // 100 = 296 and then 295.
    const QString winter = batchAt("2025-10-26T03:10:00.000");
    // Two cuts at one instant: which of them is listed first is left open, so the loop below
    // checks just the start of their ids.
    cutAt("bulk 1", winter, "2025-10-27T09:00:00.000");
    cutAt("bulk 2", winter, "2025-10-27T09:00:00.000");

    const QList<CustomerEscrowMovementEntity> lines = repo.getCustomerEscrowMovements("c1");
    // Newest first, so the balances are easiest to follow from the bottom: 100, 99, 98, then a
    // batch to 198, 197, 196, then a batch to 296, 295, 294, 293.
    const struct
    {
        QString id;
        const char *wall;
        double balance;
        // The wall time is shown twice, so which instant it is was the C library's pick.
        bool twiceShown = false;
    } expected[] = {
        { "bulk 1", "2025-10-27T09:00:00.000", 293 },
        { "bulk 2", "2025-10-27T09:00:00.000", 294 },
        { "winter", "2025-10-26T03:10:00.000", 295 },
        { winter, "2025-10-26T03:10:00.000", 296 },
        { "second twice-shown", "2025-10-26T02:45:00.000", 196, true },
        { "first twice-shown", "2025-10-26T02:15:00.000", 197, true },
        { autumn, "2025-10-26T01:30:00.000", 198 },
        { "summer", "2025-03-30T03:30:00.000", 98 },
        { "after the gap", "2025-03-30T03:00:00.000", 99 },
        { spring, "2025-03-30T01:59:59.000", 100 },
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const auto &e = expected[k];
        const CustomerEscrowMovementEntity &line = lines[k];
        SCOPED_TRACE(e.wall);
        if (e.id.startsWith(QLatin1String("bulk")))
            EXPECT_TRUE(line.id.startsWith(QLatin1String("bulk")));
        else
            EXPECT_EQ(line.id, e.id);
        // The wall time must come back as it was stored for all lines, even the ones shown twice.
        EXPECT_EQ(line.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                  QString::fromLatin1(e.wall));
        EXPECT_EQ(line.runningBalanceKg, e.balance);
        if (!e.twiceShown) {
            const QDateTime wall
                    = QDateTime::fromString(QString::fromLatin1(e.wall), Qt::ISODateWithMs);
            // Equal wall text is not enough: the same text at the wrong offset is another instant,
            // so both the instant and the offset are compared with Qt's own reading of the time.
            EXPECT_EQ(line.date.toMSecsSinceEpoch(), wall.toMSecsSinceEpoch());
            EXPECT_EQ(line.date.offsetFromUtc(), wall.offsetFromUtc());
        }
        // Down the list the instants may not grow. Equal neighbours are allowed, since the two
        // 03:10 lines and the two bulk lines share theirs.
        if (k > 0)
            EXPECT_LE(line.date.toMSecsSinceEpoch(), lines[k - 1].date.toMSecsSinceEpoch());
    }
}

} // namespace
} // namespace korvane
