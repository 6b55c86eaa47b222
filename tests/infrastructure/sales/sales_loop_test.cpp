#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/sales/sales_engine.h"

#include "domain/services/credit_limit_exceeded_exception.h"
#include "domain/services/insufficient_stock_exception.h"
#include "domain/utils/refund_amount.h"
#include "domain/utils/safe_money.h"
#include "platform/errors/app_error.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

namespace korvane::test {
namespace {

constexpr qint64 kLoopLimitCents = 15000;
constexpr qint64 kLoopScarceStock = 40;
constexpr qint64 kLoopPlentyStock = 1000000;

double loopLira(qint64 cents)
{
    return double(cents) / 100.0;
}

// What the script expects of one recorded sale.
struct LoopLine
{
    QString id;
    QString product;
    qint64 sold = 0; // thousandths of the selling unit: pieces × 1000, or grams
    qint64 returned = 0;
    qint64 refunded = 0; // kuruş paid back for what was returned
    qint64 cents = 0;
    bool weighed = false;
};

struct LoopSale
{
    QString id;
    QString key;
    QString customer;
    QList<SaleItemInput> items;
    QList<LoopLine> lines;
    qint64 total = 0, paid = 0, discount = 0, refunded = 0, cashRefunded = 0, balanceRefunded = 0;
    bool completed = false;
    bool fullyRefunded = false;
};

// A seeded script of 1,000 counter sales with later payments and returns between them. The test
// keeps its own books as it goes — which sale is refused for stock or credit, what each line and
// return costs, every balance and stock level — and the database must end exactly there.
class SalesLoopTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        for (const char *id : { "c1", "c2", "c3" })
            addCustomer(QString::fromLatin1(id), QStringLiteral("MÜŞTERİ ") + id);
        addCustomer(
                QStringLiteral("limited"), QStringLiteral("MEHMET"), {}, loopLira(kLoopLimitCents));
        for (const char *id : { "p1", "p2", "p3", "p4", "w1", "w2" })
            stockProduct(QString::fromLatin1(id), kLoopPlentyStock);
        stockProduct(QStringLiteral("scarce"), kLoopScarceStock);
    }

    void stockProduct(const QString &id, qint64 amount)
    {
        addProduct(id);
        gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = ? WHERE id = ?"),
                          { amount, id });
        stock[id] = amount * 1000;
    }

    qint64 pick(qint64 n) { return qint64(rng() % quint64(n)); }

    SaleItemInput randomLine()
    {
        // Each draw is its own statement, so the script does not depend on the order in which a
        // compiler evaluates a call's arguments (the draws keep the order the script was made in).
        const qint64 kind = pick(10);
        if (kind < 5) {
            const qint64 lira = 1 + pick(2000);
            const qint64 pieces = 1 + pick(5);
            const qint64 product = 1 + pick(4);
            return salePiece(QStringLiteral("p%1").arg(product), pieces, loopLira(lira));
        }
        if (kind < 9) {
            const qint64 lira = 100 + pick(5000);
            const qint64 grams = 1 + pick(1500);
            const qint64 product = 1 + pick(2);
            return saleWeighed(QStringLiteral("w%1").arg(product), grams, loopLira(lira));
        }
        return salePiece(QStringLiteral("scarce"), 1 + pick(3), 5.0);
    }

    static qint64 milliOf(const SaleItemInput &item)
    {
        return item.isWeighed() ? item.quantity : item.quantity * 1000;
    }

    bool stockSuffices(const QList<SaleItemInput> &items)
    {
        QHash<QString, qint64> wanted;
        for (const SaleItemInput &item : items) {
            wanted[item.productId] += milliOf(item);
            if (wanted[item.productId] > stock[item.productId])
                return false;
        }
        return true;
    }

    bool creditRefused(const QString &customer, qint64 debt)
    {
        if (customer != QLatin1String("limited") || debt <= 0)
            return false;
        const qint64 b = balances[customer];
        const qint64 current = b < 0 ? -b : 0;
        const qint64 added = b > 0 ? std::max<qint64>(debt - b, 0) : debt;
        return current + added > kLoopLimitCents;
    }

    SaleEntity sell(const LoopSale &s, const QString &method)
    {
        return engine.service.createSale(QStringLiteral("Kasiyer"),
                                         s.customer,
                                         s.key,
                                         s.items,
                                         method,
                                         loopLira(s.discount),
                                         loopLira(s.paid));
    }

    void step(int index);
    void payLater();
    void returnSomething();

    std::mt19937 rng { 17 };
    SalesEngine engine { gatewayRef };
    QList<LoopSale> recorded;
    // Stock in thousandths of the selling unit: the initial amount, less sold, plus returned.
    QHash<QString, qint64> stock, balances;
    qint64 ledgerRows = 0, syncedLedgerRows = 0, refundRows = 0, lineRows = 0;
    int stockRefusals = 0, creditRefusals = 0, retries = 0, mismatches = 0, payments = 0,
        returns = 0, emptyReturns = 0;
};

void SalesLoopTest::step(int index)
{
    LoopSale s;
    s.key = QStringLiteral("key-%1").arg(index);
    const qint64 who = pick(6);
    static const QStringList kCustomers { QString(),
                                          QString(),
                                          QStringLiteral("c1"),
                                          QStringLiteral("c2"),
                                          QStringLiteral("c3"),
                                          QStringLiteral("limited") };
    s.customer = kCustomers[who];
    const int lines = 1 + int(pick(4));
    qint64 subtotal = 0;
    for (int i = 0; i < lines; ++i) {
        const SaleItemInput item = randomLine();
        s.items << item;
        LoopLine line;
        line.id = QStringLiteral("item-%1-%2-%3"); // the sale id is known once recorded
        line.product = item.productId;
        line.sold = milliOf(item);
        line.weighed = item.isWeighed();
        line.cents = item.isWeighed()
                ? LineAmount::weighedCents(SafeMoney::toCents(item.unitPrice), item.quantity)
                : LineAmount::pieceCents(SafeMoney::toCents(item.unitPrice), item.quantity);
        subtotal += line.cents;
        s.lines << line;
    }
    if (pick(5) == 0)
        s.discount = pick(subtotal / 5 + 1);
    s.total = subtotal - s.discount;

    static const QStringList kMethods { QStringLiteral("cash"),
                                        QStringLiteral("card"),
                                        QStringLiteral("debt"),
                                        QStringLiteral("karma") };
    const QString method = kMethods[s.customer.isEmpty() ? pick(2) : pick(4)];
    if (method == QLatin1String("debt"))
        s.paid = 0;
    else if (method == QLatin1String("karma"))
        s.paid = pick(s.total + 1);
    else
        s.paid = s.total;
    s.completed = s.paid >= s.total;

    if (!stockSuffices(s.items)) {
        EXPECT_THROW(sell(s, method), InsufficientStockException) << index;
        ++stockRefusals;
        return;
    }
    if (creditRefused(s.customer, s.total - s.paid)) {
        EXPECT_THROW(sell(s, method), CreditLimitExceededException) << index;
        ++creditRefusals;
        return;
    }
    const SaleEntity sale = sell(s, method);
    s.id = sale.id;
    EXPECT_EQ(SafeMoney::toCents(sale.totalAmount), s.total) << index;
    for (int i = 0; i < s.lines.size(); ++i)
        s.lines[i].id = s.lines[i].id.arg(s.id, s.lines[i].product).arg(i + 1);
    for (const SaleItemInput &item : s.items)
        stock[item.productId] -= milliOf(item);
    balances[s.customer] -= s.total - s.paid;
    ledgerRows += 1;
    syncedLedgerRows += 1;
    lineRows += s.lines.size();

    // The counter sends the same checkout again: the stored sale comes back, nothing is written.
    if (pick(8) == 0) {
        EXPECT_EQ(sell(s, method).id, s.id) << index;
        ++retries;
    }
    // The key comes back with a changed cart: refused, naming the stored sale.
    if (pick(40) == 0) {
        LoopSale changed = s;
        SaleItemInput &first = changed.items.first();
        first = first.isWeighed()
                ? saleWeighed(first.productId, first.quantity + 1, first.unitPrice)
                : salePiece(first.productId, first.quantity + 1, first.unitPrice);
        try {
            sell(changed, method);
            ADD_FAILURE() << "a changed cart under a used key was recorded, step " << index;
        } catch (const StateError &error) {
            EXPECT_TRUE(error.message().contains(s.id)) << error.message().toStdString();
        }
        ++mismatches;
    }
    recorded << s;
}

void SalesLoopTest::payLater()
{
    QList<int> open;
    for (int i = 0; i < recorded.size(); ++i) {
        if (!recorded[i].completed)
            open << i;
    }
    if (open.isEmpty())
        return;
    LoopSale &s = recorded[open[pick(open.size())]];
    const qint64 owed = s.total - s.paid;
    const qint64 amount = pick(2) == 0 ? owed : 1 + pick(owed);
    engine.service.recordPayment(pick(2) == 0 ? QStringLiteral("cash") : QStringLiteral("card"),
                                 s.id,
                                 std::nullopt,
                                 loopLira(amount));
    s.paid += amount;
    s.completed = s.total - s.paid <= 1;
    balances[s.customer] += amount;
    ledgerRows += 1;
    syncedLedgerRows += 1;
    ++payments;
}

void SalesLoopTest::returnSomething()
{
    QList<int> returnable;
    for (int i = 0; i < recorded.size(); ++i) {
        if (recorded[i].completed && !recorded[i].fullyRefunded)
            returnable << i;
    }
    if (returnable.isEmpty())
        return;
    LoopSale &s = recorded[returnable[pick(returnable.size())]];
    QList<int> left;
    for (int i = 0; i < s.lines.size(); ++i) {
        if (s.lines[i].returned < s.lines[i].sold)
            left << i;
    }
    if (left.isEmpty())
        return;
    const int index = left[pick(left.size())];
    LoopLine &line = s.lines[index];
    const qint64 rest = line.sold - line.returned;
    const qint64 back = line.weighed ? (pick(2) == 0 ? rest : 1 + pick(rest))
                                     : 1000 * (1 + pick(rest / 1000));
    const double quantity = double(back) / 1000.0;

    QList<qint64> lineCents;
    for (const LoopLine &l : s.lines)
        lineCents << l.cents;
    const qint64 net = RefundAmount::netLineCents(lineCents, s.discount)[index];
    const qint64 amount = RefundAmount::lineCents(net,
                                                  double(line.sold) / 1000.0,
                                                  { double(line.returned) / 1000.0, line.refunded },
                                                  quantity);
    const bool cashAllowed = amount <= s.paid - s.cashRefunded;
    const bool toBalance = !s.customer.isEmpty() && (!cashAllowed || pick(2) == 0);
    const QString method = toBalance ? QStringLiteral("balance") : QStringLiteral("cash");
    const QList<RefundLineRequest> request { { line.id, quantity } };

    if (amount <= 0) {
        // A line that cost nothing returns nothing and is refused.
        EXPECT_THROW(engine.refunds.create(request, QStringLiteral("iade"), method, s.id),
                     StateError);
        ++emptyReturns;
        return;
    }
    engine.refunds.create(request, QStringLiteral("müşteri iadesi"), method, s.id);
    line.returned += back;
    line.refunded += amount;
    s.refunded += amount;
    s.fullyRefunded = s.refunded >= s.total - 1;
    stock[line.product] += back;
    if (toBalance) {
        s.balanceRefunded += amount;
        balances[s.customer] += amount;
    } else {
        s.cashRefunded += amount;
    }
    if (!s.customer.isEmpty())
        ledgerRows += 1;
    refundRows += 1;
    ++returns;
}

TEST_F(SalesLoopTest, AThousandScriptedSalesEndWithExactlyTheScriptedBooks)
{
    for (int i = 0; i < 1000; ++i) {
        step(i);
        if (pick(6) == 0)
            payLater();
        if (pick(6) == 0)
            returnSomething();
    }
    // The script reaches every path it is meant to.
    EXPECT_GT(stockRefusals, 0);
    EXPECT_GT(creditRefusals, 0);
    EXPECT_GT(retries, 0);
    EXPECT_GT(mismatches, 0);
    EXPECT_GT(payments, 0);
    EXPECT_GT(returns, 0);

    EXPECT_EQ(count(QStringLiteral("sales")), recorded.size());
    EXPECT_EQ(count(QStringLiteral("sale_items")), lineRows);
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerRows);
    EXPECT_EQ(count(QStringLiteral("refunds")), refundRows);
    EXPECT_EQ(count(QStringLiteral("refund_items")), refundRows);
    // Every sale, every ledger row written through the ledger store and every refund is queued
    // once: a later write of a waiting sale replaces its row. Refund ledger rows stay out, as the
    // other workstation writes them from the pulled refund. Each product a sale or a return
    // moved waits once, as it now stands.
    const qint64 movedProducts = gateway.rawQuery(QStringLiteral(
            "SELECT COUNT(DISTINCT product_id) AS n FROM sale_items"))
                                         .front()["n"]
                                         .get<qint64>();
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")),
              recorded.size() + syncedLedgerRows + refundRows + movedProducts);

    qint64 totals = 0, paid = 0;
    for (const LoopSale &s : recorded) {
        totals += s.total;
        paid += s.paid;
    }
    const Json sums = gateway.rawQuery(QStringLiteral("SELECT SUM(total_amount_minor) AS t, "
                                                      "SUM(paid_amount_minor) AS p FROM sales"))
                              .at(0);
    EXPECT_EQ(sums["t"].get<qint64>(), totals);
    EXPECT_EQ(sums["p"].get<qint64>(), paid);

    for (const char *id : { "c1", "c2", "c3", "limited" }) {
        const QString customer = QString::fromLatin1(id);
        const qint64 stored = SafeMoney::toCents(balance(customer));
        EXPECT_EQ(stored, balances[customer]) << id;
        EXPECT_EQ(SafeMoney::toCents(DataIntegrityService::calculateExpectedBalance(
                          engine.transactions->getByCustomerId(customer))),
                  stored)
                << id;
    }
    for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
        const double stored = gateway.rawQuery(QStringLiteral("SELECT quantity FROM products "
                                                              "WHERE id = ?"),
                                               { it.key() })
                                      .at(0)["quantity"]
                                      .get<double>();
        EXPECT_EQ(std::llround(stored * 1000.0), it.value()) << it.key().toStdString();
    }
}

} // namespace
} // namespace korvane::test
