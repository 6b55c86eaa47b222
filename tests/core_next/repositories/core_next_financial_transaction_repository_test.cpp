/*
 * Books legacy financial transactions through the ledger repository and checks the ledger entry,
 * the move of the customer's balance and the sync event that follow. Entries are then read back as
 * transactions, with type and amounts worked out from the entry type, the sale reference and a tag
 * at the end of the description. That tag carries total, paid and debt in kurus, since the entry
 * has a single amount column. A balance goes down when the customer owes more.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"

namespace korvane::test {
namespace {

using Ledger = core_next::CoreNextFinancialTransactionRepository;

class CoreNextLedgerTest : public CoreNextShop
{
protected:
    // k is the default customer in tx and needs its row before a test books anything on it.
    CoreNextLedgerTest() { addCustomer(QStringLiteral("k")); }

    // Everything but manual_debt gets a sale reference. This matters on reading: a DEBIT entry
    // with a reference comes back as a sale, one without it as a manual debt.
    FinancialTransactionEntity tx(const QString &id, const char *type, double amount, double paid,
                                  double debt, const QString &customer = QStringLiteral("k"))
    {
        FinancialTransactionEntity t;
        t.id = id;
        t.type = QString::fromUtf8(type);
        t.customerId = customer;
        t.amount = amount;
        t.paidAmount = paid;
        t.debtAmount = debt;
        t.createdAt = clock->now();
        if (t.type != u"manual_debt")
            t.referenceId = QStringLiteral("sale-") + id;
        return t;
    }

    Json entry(const QString &id)
    {
        return one(QStringLiteral("SELECT * FROM ledger_entries WHERE id = ?"), { id });
    }
    qint64 eventsOf(const QString &entityId)
    {
        return one(QStringLiteral("SELECT COUNT(*) AS n FROM sync_events WHERE entity_id = ?"),
                   { entityId })["n"]
                .get<qint64>();
    }

    Ledger repo { database };
};

TEST_F(CoreNextLedgerTest, EachTypeBooksItsEntryAndMovesTheBalance)
{
    // The booked amount depends on the type. A sale books its debt of 60, or the whole total as
    // SALE_PAID when no debt is left. A manual debt without a debt figure falls back to its
    // amount, as does a collection without a paid figure, while a payment of 25 with 10 paid books
    // 10. A cancellation gives back what was not paid, 50 - 20 = 30. A refund paid out in full
    // leaves the balance alone.
    const struct
    {
        const char *type;
        double amount, paid, debt;
        const char *entryType;
        qint64 entryAmount;
        qint64 change;
        const char *description;
    } cases[] = {
        { "sale", 100, 40, 60, "DEBIT", 6000, -6000,
          "Finansal Hareket [ft:total=10000,paid=4000,debt=6000]" },
        { "sale", 100, 100, 0, "SALE_PAID", 10000, 0, "Finansal Hareket" },
        { "manual_debt", 30, 0, 30, "DEBIT", 3000, -3000, "Finansal Hareket" },
        { "manual_debt", 30, 0, 0, "DEBIT", 3000, -3000, "Finansal Hareket" },
        { "collection", 25, 0, 0, "COLLECTION", 2500, 2500, "Tahsilat" },
        { "payment", 25, 10, 0, "PAYMENT", 1000, 1000, "Tahsilat" },
        { "cancellation", 50, 20, 0, "CANCELLATION", 3000, 3000,
          "Sipariş / Satış İptali [ft:total=5000,paid=2000,debt=3000]" },
        { "cancellation", 50, 0, 50, "CANCELLATION", 5000, 5000, "Sipariş / Satış İptali" },
        { "refund", 15, 0, 0, "REFUND", 1500, 1500, "İade" },
        { "refund", 15, 15, 0, "REFUND_CASH", 1500, 0, "İade" },
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("t%1").arg(++n);
        SCOPED_TRACE(id.toStdString() + " " + c.type);
        // The cases share one customer, so the balance runs on from case to case and has to be
        // read afresh before each booking.
        const qint64 before = balanceOf(QStringLiteral("k"));
        EXPECT_EQ(repo.create(tx(id, c.type, c.amount, c.paid, c.debt)), 1);
        const Json row = entry(id);
        EXPECT_EQ(text(row["entry_type"]), c.entryType);
        EXPECT_EQ(row["amount_cents"].get<qint64>(), c.entryAmount);
        EXPECT_EQ(balanceOf(QStringLiteral("k")), before + c.change);
        EXPECT_EQ(row["balance_after_cents"].get<qint64>(), before + c.change);
        EXPECT_EQ(text(row["description"]), QString::fromUtf8(c.description));
        EXPECT_EQ(eventsOf(id), 1);

        // Read back as the legacy transaction it was.
        const QList<FinancialTransactionEntity> all = repo.getByCustomerId(QStringLiteral("k"));
        const auto back = *std::find_if(all.begin(), all.end(),
                                        [&](const FinancialTransactionEntity &t) { return t.id == id; });
        const bool tagged = QString::fromUtf8(c.description).contains(u"[ft:");
        EXPECT_EQ(back.type, QString::fromUtf8(c.type));
        // Without a tag the total is the entry amount, so the payment of 25 with 10 paid reads
        // back as 10.
        EXPECT_DOUBLE_EQ(back.amount, tagged ? c.amount : double(c.entryAmount) / 100.0);
        EXPECT_EQ(back.customerId, "k");
        EXPECT_EQ(back.createdAt, clock->now());
        // The tag is cut off on reading, which leaves the text in front of it.
        EXPECT_EQ(back.metadata->value("description", Json()).get<QString>(),
                  QString::fromUtf8(c.description).section(QStringLiteral(" [ft:"), 0, 0));
    }
    // The sale with debt reads back with all three amounts of its tag.
    const FinancialTransactionEntity sale = repo.getByReferenceId(QStringLiteral("sale-t1")).at(0);
    EXPECT_DOUBLE_EQ(sale.paidAmount, 40.0);
    EXPECT_DOUBLE_EQ(sale.debtAmount, 60.0);
    // The first case starts from a zero balance, so its debt of 60 gives -60.
    EXPECT_DOUBLE_EQ((*sale.metadata)["balance_after"].get<double>(), -60.0);
    // The events carry the figures as booked: a collection entered without its paid amount
    // sends what was collected.
    const Json collected = *json::parse(
            one(QStringLiteral("SELECT e.payload_json FROM sync_events e JOIN ledger_entries l ON "
                               "l.id = e.entity_id WHERE l.entry_type = 'COLLECTION'"))["payload_json"]
                    .get<QString>()
                    .toUtf8());
    EXPECT_EQ(collected["paid_amount_cents"].get<qint64>(), 2500);
    EXPECT_EQ(collected["amount_cents"].get<qint64>(), 2500);
    EXPECT_EQ(repo.getByCustomerId(QStringLiteral(" k ")).size(), std::size(cases));
    EXPECT_EQ(repo.count(), qint64(std::size(cases)));
}

// Passes hand-made rows to rowToEntity without storing them. Each row holds 1200 kurus, so 12 is
// the total wherever no valid tag overrides it.
TEST_F(CoreNextLedgerTest, EntryTextsReadBackAsLegacyTypes)
{
    // An unknown type such as weird becomes a payment. A valid tag replaces the amount column
    // altogether: 5000, -100 and 5100 kurus give 50, -1 and 51, so negative figures are read too.
    // A tag that does not match leaves the three amounts to the entry type.
    const struct
    {
        const char *entryType;
        const char *reference;
        const char *description;
        const char *type;
        double total, paid, debt;
    } cases[] = {
        { "creditRefund", nullptr, "", "refund", 12, 0, 0 },
        { "debitSale", nullptr, "", "sale", 12, 0, 12 },
        { "DEBIT", "s1", "", "sale", 12, 0, 12 },
        { "DEBIT", nullptr, "", "manual_debt", 12, 0, 12 },
        { "BORC_EKLE", nullptr, "", "manual_debt", 12, 0, 12 },
        { "SALE_PAID", nullptr, "", "sale", 12, 12, 0 },
        { "CREDIT_COLLECTION", nullptr, "", "collection", 12, 12, 0 },
        { "order_cancel", nullptr, "", "cancellation", 12, 0, 12 },
        { "weird", nullptr, "", "payment", 12, 12, 0 },
        { "DEBIT", "s1", "Not [ft:total=5000,paid=-100,debt=5100]", "sale", 50, -1, 51 },
        // The tag is case-sensitive and must end the text.
        { "DEBIT", "s1", "Not [FT:total=5000,paid=0,debt=0]", "sale", 12, 0, 12 },
        { "DEBIT", "s1", "Not [ft:total=5000,paid=0,debt=0] x", "sale", 12, 0, 12 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entryType) + " " + c.description);
        Json row = Json::object();
        row["id"] = "e";
        row["customer_id"] = "k";
        row["reference_sale_id"] = c.reference ? Json(c.reference) : Json();
        row["entry_type"] = c.entryType;
        row["amount_cents"] = 1200;
        row["balance_after_cents"] = -1200;
        row["description"] = c.description;
        row["created_at"] = 1765872000000LL;
        const FinancialTransactionEntity t = Ledger::rowToEntity(row);
        EXPECT_EQ(t.type, QString::fromUtf8(c.type));
        EXPECT_DOUBLE_EQ(t.amount, c.total);
        EXPECT_DOUBLE_EQ(t.paidAmount, c.paid);
        EXPECT_DOUBLE_EQ(t.debtAmount, c.debt);
    }
    // Writer and reader of the tag must agree, the minus sign included.
    EXPECT_TRUE(Ledger::amountsTagRegex().match(Ledger::amountsTag(1, -2, 3)).hasMatch());
}

TEST_F(CoreNextLedgerTest, WalkInAndUnknownCustomersAndRepeats)
{
    // A walk-in movement is booked on the walk-in customer, keeps no balance and sends nothing.
    repo.create(tx(QStringLiteral("w1"), "sale", 20, 20, 0, QString()));
    // By the second walk-in sale the walk-in customer's row is already there and must not get in
    // the way.
    repo.create(tx(QStringLiteral("w2"), "sale", 20, 20, 0, QString()));
    EXPECT_EQ(text(entry(QStringLiteral("w1"))["customer_id"]), "walkin-customer");
    EXPECT_EQ(text(one(QStringLiteral("SELECT name FROM customers WHERE id = 'walkin-customer'"))["name"]),
              "Misafir Müşteri");
    EXPECT_EQ(balanceOf(QStringLiteral("walkin-customer")), 0);
    EXPECT_EQ(eventsOf(QStringLiteral("w1")), 0);
    // Reading turns the walk-in customer back into the empty id the transaction was given.
    EXPECT_EQ(repo.getByReferenceId(QStringLiteral("sale-w1")).at(0).customerId, QString());

    // An id the file does not know yet gets a customer row first.
    repo.create(tx(QStringLiteral("u1"), "manual_debt", 10, 0, 10, QStringLiteral("yeni")));
    EXPECT_EQ(text(one(QStringLiteral("SELECT name FROM customers WHERE id = 'yeni'"))["name"]),
              "Müşteri (yeni)");
    EXPECT_EQ(balanceOf(QStringLiteral("yeni")), -1000);

    // The same id twice: one entry, one balance move, one event.
    repo.create(tx(QStringLiteral("d1"), "collection", 5, 5, 0));
    repo.create(tx(QStringLiteral("d1"), "collection", 5, 5, 0));
    // 5 lira booked once is 500 kurus; a second booking would make it 1000.
    EXPECT_EQ(balanceOf(QStringLiteral("k")), 500);
    EXPECT_EQ(eventsOf(QStringLiteral("d1")), 1);

    EXPECT_TRUE(repo.existsByReferenceId(QStringLiteral("sale-w1"), QStringLiteral(" sale ")));
    EXPECT_FALSE(repo.existsByReferenceId(QStringLiteral("sale-w1"), QStringLiteral("refund")));
    EXPECT_FALSE(repo.existsByReferenceId(QString(), QStringLiteral("sale")));
    // An empty customer id returns nothing, not the walk-in movements, although those were booked
    // with an empty id.
    EXPECT_TRUE(repo.getByCustomerId(QString()).isEmpty());
}

// The type adjustment ends in an exception. Entry, balance and event belong together, so the dump
// must equal the one taken before.
TEST_F(CoreNextLedgerTest, AMovementWhoseEventIsRefusedIsNotBooked)
{
    const QString before = dump();
    const QString failure
            = failureOf([&] { repo.create(tx(QStringLiteral("x1"), "adjustment", 10, 0, 0)); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Desteklenmeyen finansal işlem türü"))) << failure.toStdString();
    EXPECT_EQ(dump(), before);
}

// A revision rewrites the sale's entry and moves the balance by the change in debt: from 50 to 0
// lifts it from -5000 to 0, and from 0 to 20 takes it to -2000. If the old debt were not taken
// back, the first revision would leave the customer at -5000.
TEST_F(CoreNextLedgerTest, AnOrderRevisionMovesTheBalanceAndSyncs)
{
    repo.create(tx(QStringLiteral("o1"), "sale", 100, 50, 50));
    EXPECT_EQ(balanceOf(QStringLiteral("k")), -5000);
    // The clock moves so that the created_at check can tell the revision's time from that of the
    // first booking.
    clock->advanceMs(60000);

    // The amounts are total, debt and paid, in that order. tx takes paid before debt, so the two
    // are easily swapped.
    EXPECT_EQ(repo.updateOrderSaleTransaction(QStringLiteral("k"), QStringLiteral("sale-o1"), 120, 0, 120), 1);
    EXPECT_EQ(balanceOf(QStringLiteral("k")), 0);
    const Json row = entry(QStringLiteral("o1"));
    EXPECT_EQ(text(row["entry_type"]), "SALE_PAID");
    EXPECT_EQ(row["amount_cents"].get<qint64>(), 12000);
    EXPECT_EQ(text(row["description"]), "Sipariş Revizyonu: sale-o1");
    EXPECT_EQ(row["created_at"].get<qint64>(), clock->nowMs());
    // The server hears of the revision, so its next customer record does not undo it.
    EXPECT_EQ(eventsOf(QStringLiteral("o1")), 2);

    const FinancialTransactionEntity now = repo.getByReferenceId(QStringLiteral("sale-o1")).at(0);
    EXPECT_DOUBLE_EQ(now.amount, 120.0);
    EXPECT_DOUBLE_EQ(now.paidAmount, 120.0);
    EXPECT_DOUBLE_EQ(now.debtAmount, 0.0);

    // Partly paid again: the tag carries the three figures.
    repo.updateOrderSaleTransaction(QStringLiteral("k"), QStringLiteral("sale-o1"), 120, 20, 100);
    EXPECT_EQ(balanceOf(QStringLiteral("k")), -2000);
    EXPECT_EQ(text(entry(QStringLiteral("o1"))["description"]),
              "Sipariş Revizyonu: sale-o1 [ft:total=12000,paid=10000,debt=2000]");
    EXPECT_EQ(repo.updateOrderSaleTransaction(QStringLiteral("k"), QStringLiteral("none"), 1, 0, 1), 0);
}

} // namespace
} // namespace korvane::test
