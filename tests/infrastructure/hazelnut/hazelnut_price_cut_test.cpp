/*
 * Tests price cuts, by which a farmer sells grain held in escrow at a base price scaled by its
 * rendiment. A single cut works on one batch, a bulk cut spreads an amount over the farmer's
 * batches from the oldest on, and the settlement kind decides whether the money goes to the
 * ledger, to the cash drawer or is split between them. The tests follow a cut through batch, cut
 * record, ledger, drawer, balance and outbox, then check that refused and failing cuts leave no
 * trace. The last test compares all rows of a longer run with a stored text.
 */
#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/errors/app_error.h"
#include "support/golden_lines.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <functional>

namespace korvane {
namespace {

class HazelnutPriceCutTest : public test::HazelnutDatabaseTest
{
protected:
    Json ledgerRow(const QString &id)
    {
        return rows(QStringLiteral("SELECT * FROM financial_transactions WHERE id = ?"), { id })
                .at(0);
    }
    // The metadata column holds JSON as text, so it has to be parsed before its keys can be read.
    Json metadataOf(const Json &ledger)
    {
        return Json::parse(row::text(ledger, "metadata").toStdString());
    }
    // Row order is insertion order here and in ledger, which is why tests may take back() as the
    // newest row and at(0) as the first.
    Rows drawer() { return rows(QStringLiteral("SELECT * FROM cash_expenses ORDER BY rowid")); }
    Rows ledger()
    {
        return rows(QStringLiteral("SELECT * FROM financial_transactions ORDER BY rowid"));
    }
};

TEST_F(HazelnutPriceCutTest, SingleCutSettlements)
{
    // The base price is for rendiment 50, so 100 becomes 100 × 52.5 ÷ 50 = 105. The totals are
    // rounded to two decimals: 100 × 105 = 10500, 99.995 × 105 = 10499.48 and 100.0005 × 105 =
    // 10500.05. The texts show kilos with one decimal, so all three read 100.0. A single offset
    // credits the full amount even though this farmer owes nothing, unlike a bulk one.
    const struct
    {
        QString kind;
        double kg;
        double balanceAfter;
        bool ledgerRow;
        QString text;
    } cases[] = {
        { HazelnutSettlement::accountCredit,
          100,
          10500,
          true,
          "Fındık Fiyat Kesimi (Cariye Alacak) - 100.0 kg (52.5 Randıman)" },
        { HazelnutSettlement::offsetDebt,
          99.995,
          10499.48,
          true,
          "Fındık Fiyat Kesimi (Borca Mahsup) - 100.0 kg (52.5 Randıman)" },
        { HazelnutSettlement::cashPaid,
          100.0005,
          0,
          false,
          "Fındık Fiyat Kesimi Nakit Ödeme - ALİ YILMAZ (100.0 kg, 52.5 R)" },
    };
    int farmer = 0;
    for (const auto &c : cases) {
        const QString customer = QStringLiteral("f%1").arg(++farmer);
        addFarmer(customer, "ALİ YILMAZ", 0);
        const auto batch = intake(100, 52.5, WarehouseEntity::kMainId, customer);
        // Drops the entries of the intake, so that outbox() lists just what the cut queues.
        gateway.rawUpdate(QStringLiteral("DELETE FROM sync_outbox_v4"));
        const double stock = warehouse(WarehouseEntity::kMainId).currentStockKg;

        const HazelnutPriceCutEntity cut
                = repo.cutEscrowPrice(batch.id, 100, c.kg, c.kind, "ALİ YILMAZ", QString("not"));
        EXPECT_EQ(cut.effectivePrice, 105.0) << c.kind;
        EXPECT_EQ(cut.cutKg, c.kg);
        EXPECT_EQ(cut.customerId, customer);
        EXPECT_EQ(cut.notes, "not");
        // The second case leaves 0.005 kg and the third asks for 0.0005 kg more than there is.
        // Both end as closed with exactly 0, so no crumbs or negative remainders stay on the
        // batch.
        const auto after = *repo.getEscrowById(batch.id);
        EXPECT_EQ(after.status, "closed") << c.kind << ": 0.01 kg or less left closes";
        EXPECT_EQ(after.remainingKg, 0.0);
        EXPECT_EQ(warehouse(WarehouseEntity::kMainId).currentStockKg, stock)
                << "a cut changes the owner, not the stock";
        EXPECT_EQ(balanceOf(customer), c.balanceAfter) << c.kind;
        // value(0) yields a default cut for an empty list, so a missing record fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(repo.getCustomerPriceCuts(customer).value(0), cut);
        if (c.ledgerRow) {
            ASSERT_TRUE(cut.financialTransactionId);
            const Json row = ledgerRow(*cut.financialTransactionId);
            EXPECT_EQ(row["type"], "payment");
            EXPECT_EQ(row["amount"], cut.totalAmount);
            EXPECT_EQ(row["amount_minor"], row::minorUnits(cut.totalAmount));
            EXPECT_EQ(row["reference_id"], cut.id.toStdString());
            EXPECT_EQ(row["payment_method"], "other");
            EXPECT_EQ(row["device_id"], "local-device");
            EXPECT_EQ(row::text(row, "description"), c.text);
            const Json meta = metadataOf(row);
            EXPECT_EQ(meta["source"], "hazelnut_price_cut");
            EXPECT_EQ(meta["escrow_id"], batch.id.toStdString());
            EXPECT_EQ(meta["settlement_type"], c.kind.toStdString());
            // The money row is queued before the batch and the cut; the cash branch below has the
            // same order with a drawer entry in front.
            EXPECT_EQ(outbox(),
                      QStringList({ "financial_transaction:UPSERT",
                                    "customer_hazelnut_escrow:UPSERT",
                                    "hazelnut_price_cut:UPSERT" }));
        } else {
            EXPECT_EQ(cut.financialTransactionId, std::nullopt);
            const Rows cash = drawer();
            // The drawer is not emptied between cases, so this also shows that the two account
            // settlements before it paid out no cash.
            ASSERT_EQ(cash.size(), 1u);
            EXPECT_EQ(cash[0]["amount"], 10500.05);
            EXPECT_EQ(cash[0]["category"], "Fındık Alımı");
            EXPECT_EQ(row::text(cash[0], "description"), c.text);
            EXPECT_EQ(outbox(),
                      QStringList({ "cash_expense:UPSERT",
                                    "customer_hazelnut_escrow:UPSERT",
                                    "hazelnut_price_cut:UPSERT" }));
        }
    }
    const Json first = ledger().at(0);
    EXPECT_EQ(first["amount"], 10500.0);
    EXPECT_EQ(first["amount_minor"], 1050000);
    // The second ledger row belongs to another farmer and still gets 2, whereas an advance counts
    // the rows of its own farmer.
    EXPECT_EQ(ledger().at(1)["logical_clock"], 2) << "one clock over the whole table";
}

// A single cut accepts a base price of 0, which a bulk cut refuses. The 60 kg left are far above
// the closing limit, so the batch stays open as partially cut.
TEST_F(HazelnutPriceCutTest, PartialCutsAndAZeroPrice)
{
    const auto batch = intake(100, 50);
    const auto cut = repo.cutEscrowPrice(
            batch.id, 0, 40, HazelnutSettlement::accountCredit, "ALİ", std::nullopt);
    EXPECT_EQ(cut.totalAmount, 0.0);
    EXPECT_EQ(cut.effectivePrice, 0.0);
    EXPECT_TRUE(cut.financialTransactionId) << "an account cut of 0 still has its ledger row";
    const auto after = *repo.getEscrowById(batch.id);
    EXPECT_EQ(after.status, "partially_cut");
    EXPECT_EQ(after.remainingKg, 60.0);
    EXPECT_EQ(outboxPayload(batch.id), after.toMap())
            << "the whole batch goes out, so a pending intake entry stays complete";
}

// Of the 150 kg, the older batch gives all its 100 and the newer one the missing 50. Each part is
// priced by its own rendiment: 100 × 100 = 10000 and 50 × 110 = 5500.
TEST_F(HazelnutPriceCutTest, BulkCutTakesTheOldestBatchesFirst)
{
    const auto older = intake(100, 50);
    // Creation time decides which batch is the older one, so the clock has to move between the
    // intakes.
    m_clock->advanceMs(60000);
    const auto newer = intake(80, 55);
    m_clock->advanceMs(60000);
    gateway.rawUpdate(QStringLiteral("DELETE FROM sync_outbox_v4"));
    const BulkPriceCutResult result = repo.cutBulkEscrowPrice(
            "c1", "ALİ YILMAZ", 100, 150, HazelnutSettlement::accountCredit, QString("toplu"));
    ASSERT_EQ(result.cuts.size(), 2);
    EXPECT_EQ(result.cuts[0].escrowId, older.id);
    EXPECT_EQ(result.cuts[0].cutKg, 100.0);
    EXPECT_EQ(result.cuts[1].escrowId, newer.id);
    EXPECT_EQ(result.cuts[1].cutKg, 50.0);
    EXPECT_EQ(result.cuts[1].effectivePrice, 110.0);
    EXPECT_EQ(result.totalAmount, 10000.0 + 5500.0);
    // What is left over all the farmer's batches: 180 - 150.
    EXPECT_EQ(result.remainingKg, 30.0);
    EXPECT_EQ(result.createdAt, m_clock->now());
    EXPECT_EQ(repo.getEscrowById(older.id)->status, "closed");
    EXPECT_EQ(repo.getEscrowById(newer.id)->status, "partially_cut");
    EXPECT_EQ(repo.getEscrowById(newer.id)->remainingKg, 30.0);

    const Rows rowsWritten = ledger();
    // However many batches it touches, a bulk cut makes one ledger row for the whole amount, and
    // that row refers to the first cut.
    ASSERT_EQ(rowsWritten.size(), 1u);
    EXPECT_EQ(rowsWritten[0]["amount"], 15500.0);
    EXPECT_EQ(rowsWritten[0]["reference_id"], result.cuts[0].id.toStdString());
    // (100 × 50 + 50 × 55) ÷ 150 = 51.67
    EXPECT_EQ(row::text(rowsWritten[0], "description"),
              "Fındık Fiyat Kesimi (Cariye Alacak) - 150.0 kg (51.7 R)");
    EXPECT_EQ(balanceOf("c1"), 15500.0);
    // One entry for the ledger row, two for the batches and two for the cuts.
    EXPECT_EQ(outbox().size(), 5);
}

// A bulk offset first pays off what the farmer owes and hands out the rest in cash. Each case
// sells 100 kg at 100, so 10000 is to be split: with a debt of 300, 300 goes to the ledger and
// 9700 to the drawer.
TEST_F(HazelnutPriceCutTest, BulkOffsetAgainstDebt)
{
    const struct
    {
        double balance;
        double ledger; // 0: no ledger row
        double cash; // 0: no drawer row
    } cases[] = {
        { -300, 300, 9700 },
        { 50, 0, 10000 }, // a credit is no debt
        { -0.005, 0, 10000 }, // half a kuruş is no debt
        { -15000, 10000, 0 }, // the whole amount sets off
    };
    int farmer = 0;
    for (const auto &c : cases) {
        const QString customer = QStringLiteral("d%1").arg(++farmer);
        addFarmer(customer, "BORÇLU", c.balance);
        intake(100, 50, WarehouseEntity::kMainId, customer);
        // The tables fill up over the cases, so the checks compare the growth and not the totals.
        const qint64 ledgerBefore = count("financial_transactions");
        const qint64 drawerBefore = count("cash_expenses");
        const auto result = repo.cutBulkEscrowPrice(
                customer, "BORÇLU", 100, 100, HazelnutSettlement::offsetDebt, {});
        EXPECT_EQ(result.totalAmount, 10000.0);
        EXPECT_EQ(result.remainingKg, 0.0);
        const Rows newLedger = rows(QStringLiteral("SELECT * FROM financial_transactions WHERE "
                                                   "customer_id = ?"),
                                    { customer });
        EXPECT_EQ(count("financial_transactions") - ledgerBefore, c.ledger > 0 ? 1 : 0)
                << c.balance;
        // The metadata records both halves of the split, so the ledger row alone tells how much
        // was paid out in cash.
        if (c.ledger > 0) {
            EXPECT_EQ(newLedger.at(0)["amount"], c.ledger);
            const Json meta = metadataOf(newLedger.at(0));
            EXPECT_EQ(meta["debt_offset"], c.ledger);
            EXPECT_EQ(meta["cash_paid"], c.cash);
        }
        EXPECT_EQ(count("cash_expenses") - drawerBefore, c.cash > 0 ? 1 : 0) << c.balance;
        if (c.cash > 0) {
            EXPECT_EQ(drawer().back()["amount"], c.cash);
        }
        // Only the offset part moves the balance: -300 + 300 = 0 and -15000 + 10000 = -5000. Cash
        // paid out leaves it alone.
        EXPECT_DOUBLE_EQ(balanceOf(customer), c.balance + c.ledger);
    }
}

// The request is 0.0005 kg above the 180 in store. That is within the tolerance, so it counts as a
// sale of everything and not as too much.
TEST_F(HazelnutPriceCutTest, BulkWithinTheToleranceTakesEverything)
{
    intake(100, 50);
    intake(80, 50);
    const auto result
            = repo.cutBulkEscrowPrice("c1", "ALİ", 100, 180.0005, HazelnutSettlement::cashPaid, {});
    EXPECT_EQ(result.cuts.size(), 2);
    EXPECT_EQ(result.remainingKg, 0.0);
    // Closed batches are no longer listed for the warehouse.
    EXPECT_TRUE(repo.getWarehouseEscrows(WarehouseEntity::kMainId).isEmpty());
    EXPECT_EQ(row::text(drawer().at(0), "description"),
              "Fındık Fiyat Kesimi Nakit Ödeme - ALİ (180.0 kg)");
}

TEST_F(HazelnutPriceCutTest, RefusedCutsWriteNothing)
{
    const auto batch = intake(100, 50);
    addFarmer("empty", "YOK", 0);
    gateway.rawUpdate(QStringLiteral("DELETE FROM sync_outbox_v4"));
    using Call = std::function<void()>;
    const QString credit = HazelnutSettlement::accountCredit;
    // The calls are stored and run later in the loop. They hold batch, credit and repo by
    // reference, which is fine as all of them outlive the loop.
    const struct
    {
        // The limits lie close to accepted values: 100.002 of 100 kg is refused where 100.0005 is
        // accepted, and a bulk amount of 0.0001 counts as nothing. The messages round to one
        // decimal, so an excess of 0.002 reads as 100.0 against 100.0.
        const char *what;
        Call call;
        QString message;
    } cases[] = {
        { "no batch",
          [&] { repo.cutEscrowPrice("nope", 100, 1, credit, "A", {}); },
          "Emanet partisi bulunamadı (ID: nope)." },
        { "single of 0",
          [&] { repo.cutEscrowPrice(batch.id, 100, 0, credit, "A", {}); },
          "Fiyat kesilecek miktar sıfırdan büyük olmalıdır." },
        { "single above the remainder",
          [&] { repo.cutEscrowPrice(batch.id, 100, 100.002, credit, "A", {}); },
          "Kesilmek istenen miktar (100.0 kg) kalan emanetten (100.0 kg) fazla olamaz." },
        { "unknown kind",
          [&] { repo.cutEscrowPrice(batch.id, 100, 10, "BARTER", "A", {}); },
          "Geçersiz ödeme türü: BARTER. Cariye alacak, borca mahsup veya nakit ödeme "
          "seçilmelidir." },
        { "bulk of nothing",
          [&] { repo.cutBulkEscrowPrice("c1", "A", 100, 0.0001, credit, {}); },
          "Fiyat kesilecek miktar sıfırdan büyük olmalıdır." },
        { "bulk at price 0",
          [&] { repo.cutBulkEscrowPrice("c1", "A", 0, 10, credit, {}); },
          "50 Randıman baz fiyatı sıfırdan büyük olmalıdır." },
        { "bulk without batches",
          [&] { repo.cutBulkEscrowPrice("empty", "A", 100, 10, credit, {}); },
          "Müşteriye ait aktif emanet fındık partisi bulunamadı." },
        { "bulk above the total",
          [&] { repo.cutBulkEscrowPrice("c1", "A", 100, 100.002, credit, {}); },
          "Kesilmek istenen miktar (100.0 kg) toplam kalan emanetten (100.0 kg) fazla olamaz." },
        { "bulk, unknown kind",
          [&] { repo.cutBulkEscrowPrice("c1", "A", 100, 10, "", {}); },
          "Geçersiz ödeme türü: . Cariye alacak, borca mahsup veya nakit ödeme seçilmelidir." },
    };
    // Taken after the intake and the clearing of the outbox, so that the comparison covers the
    // refused calls alone.
    const QList<qint64> before = footprint();
    for (const auto &c : cases) {
        try {
            c.call();
            // Notes the failure and goes on, so one accepted call does not hide the cases after
            // it.
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
    EXPECT_EQ(footprint(), before);
    // Row counts do not show a lowered remainder or a moved balance, so both are read as well.
    EXPECT_EQ(repo.getEscrowById(batch.id)->remainingKg, 100.0);
    EXPECT_EQ(balanceOf("c1"), 0.0);
}

TEST_F(HazelnutPriceCutTest, AFailingEnqueueRollsTheCutBack)
{
    const auto batch = intake(100, 50);
    // Comes after the intake, which queues entries itself and would fail too.
    breakOutbox();
    const QList<qint64> before = footprint();
    EXPECT_THROW(repo.cutEscrowPrice(batch.id, 100, 50, HazelnutSettlement::cashPaid, "A", {}),
                 std::exception);
    // This farmer owes nothing, so the offset would pay the whole sum in cash; both calls
    // therefore try to write a drawer row that has to be undone.
    EXPECT_THROW(repo.cutBulkEscrowPrice("c1", "A", 100, 50, HazelnutSettlement::offsetDebt, {}),
                 std::exception);
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(repo.getEscrowById(batch.id)->remainingKg, 100.0);
    EXPECT_EQ(balanceOf("c1"), 0.0);
}

// Every row bulk cuts write (batches, cuts, ledger and drawer rows, the outbox with its payloads
// and base revisions), against the rows the program wrote for the same cuts before the outbox
// was made faster. The cuts cover each settlement, a batch with a waiting intake row and one
// whose row went out already, a partial batch, notes that need escaping and a stored cursor.
// Random ids become numbered marks in the order they first appear.
TEST_F(HazelnutPriceCutTest, TheRowsOfBulkCutsStayAsTheyWere)
{
    // The quotes in the name must survive JSON escaping in descriptions and payloads, and the debt
    // of 300 makes the offset below split into ledger and cash.
    addFarmer(QStringLiteral("d1"), QStringLiteral("BORÇLU \"ÇİFTÇİ\""), -300);
    SyncOutboxV4::storeGlobalCursor(gateway, 42);
    intake(100, 50);
    // The uneven steps put milliseconds into the stored times, so their format is compared as
    // well.
    m_clock->advanceMs(61001);
    intake(80.4, 55.3);
    m_clock->advanceMs(1500);
    intake(33.3, 47.7, WarehouseEntity::kMainId, QStringLiteral("d1"));
    m_clock->advanceMs(1500);
    intake(70, 52.1, WarehouseEntity::kMainId, QStringLiteral("d1"));
    // The first farmer's intake rows went out: his cuts queue rows of their own.
    gateway.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'SENDING', sent = 1 "
                                     "WHERE entity_id IN (SELECT id FROM "
                                     "customer_hazelnut_escrow WHERE customer_id = 'c1')"));
    m_clock->advanceMs(3600000);
    // Takes 100 kg from the first batch and 50.25 from the second, leaving 80.4 - 50.25 = 30.15.
    repo.cutBulkEscrowPrice("c1",
                            "ALİ YILMAZ",
                            101.7,
                            150.25,
                            HazelnutSettlement::accountCredit,
                            QStringLiteral("toplu \"kesim\" \\ şğü\n"));
    m_clock->advanceMs(777);
    // Closes the 33.3 kg batch and takes 16.7 kg from the 70 kg one, leaving 53.3.
    repo.cutBulkEscrowPrice(
            "d1", "BORÇLU \"ÇİFTÇİ\"", 99.9, 50, HazelnutSettlement::offsetDebt, {});
    m_clock->advanceMs(1234);
    // The stored cursor moves on between two cuts of the same farmer, so the comparison also
    // covers entries queued after such a change.
    SyncOutboxV4::storeGlobalCursor(gateway, 43);
    // Exactly the 53.3 kg still left, so this farmer's last batch closes.
    repo.cutBulkEscrowPrice("d1", "BORÇLU \"ÇİFTÇİ\"", 100, 53.3, HazelnutSettlement::cashPaid, {});
    m_clock->advanceMs(1);
    // 30 of the remaining 30.15 kg: the 0.15 left is above the closing limit, so the batch stays
    // partially cut. The first cut left this farmer in credit, so the offset finds no debt.
    repo.cutBulkEscrowPrice("c1", "ALİ YILMAZ", 100, 30, HazelnutSettlement::offsetDebt, {});

    QStringList lines;
    // The order of the tables decides which id is met first and so which number it gets; moving a
    // table changes marks throughout the stored text.
    for (const char *table : { "customers",
                               "customer_hazelnut_escrow",
                               "hazelnut_price_cuts",
                               "financial_transactions",
                               "cash_expenses",
                               "warehouses",
                               "warehouse_hazelnut_movements",
                               "sync_outbox_v4",
                               "sync_cursor_v4" }) {
        lines << QStringLiteral("== ") + QLatin1String(table);
        for (const Json &row : rows(QStringLiteral("SELECT * FROM ") + QLatin1String(table)
                                    + QStringLiteral(" ORDER BY rowid"))) {
            // Writes all columns with their names, so an added, missing or renamed column shows up
            // as a difference too.
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it)
                values << QString::fromStdString(it.key()) + QLatin1Char('=')
                                + QString::fromStdString(it->dump());
            lines << values.join(QStringLiteral(" | "));
        }
    }
    const QString written = lines.join(QLatin1Char('\n'));
    // Matches ids in the lowercase 8-4-4-4-12 hex form wherever they stand, inside payloads and
    // metadata as well as in id columns.
    static const QRegularExpression random(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    // The same id gets the same mark each time, so the links between batches, cuts, ledger rows
    // and outbox entries are still compared although the ids differ on every run.
    test::expectGoldenLines(test::numberedInOrder(written, random) + u'\n',
                      QStringLiteral(KORVANE_TEST_SOURCE_DIR
                                     "/infrastructure/hazelnut/bulk_cut_rows.txt"));
}

} // namespace
} // namespace korvane
