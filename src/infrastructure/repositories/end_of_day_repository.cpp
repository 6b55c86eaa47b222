#include "infrastructure/repositories/end_of_day_repository.h"

#include "domain/utils/flexible_date_time.h"
#include "domain/utils/order_status.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/report_period_sql.h"
#include "infrastructure/repositories/sales_revenue.h"
#include "infrastructure/sync_v4/sync_db_executor.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>

Q_LOGGING_CATEGORY(lcEndOfDay, "korvane.end_of_day")

namespace korvane {
namespace {

// A money column of a result row: NULL or missing as 0, a number as itself, anything else none
// (the row is then left out of the figures).
std::optional<double> dayAmount(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return 0.0;
    if (it->is_number())
        return it->get<double>();
    return std::nullopt;
}

double dayNumber(const Json &row, const char *key)
{
    return dayAmount(row, key).value_or(0.0);
}

QString dayText(const Json &row, const char *key, const QString &fallback = {})
{
    const auto it = row.find(key);
    return it != row.end() && !it->is_null() ? json::text(row, key) : fallback;
}

bool dayPresent(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && !it->is_null();
}

QString dayMatch(const char *column)
{
    return sql::localDayKey(QString::fromLatin1(column)) + QStringLiteral(" = ?");
}

struct DayShares
{
    double cash = 0.0;
    double card = 0.0;
    double debt = 0.0;
};

// The "payment_breakdown" of a sale's ledger row, none without metadata. Cash is "cash_applied", or "cash_tendered"
// when that key is missing or null. A value that is no number ends the reading there.
std::optional<DayShares> paymentBreakdown(const Json &row, const char *key)
{
    const QString text = dayText(row, key);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = json::parse(text.toUtf8());
    if (!decoded || !decoded->is_object())
        return DayShares {};
    const auto found = decoded->find("payment_breakdown");
    if (found == decoded->end() || !found->is_object())
        return DayShares {};
    const Json &breakdown = *found;
    const auto share = [&](const char *name) -> std::optional<double> {
        const auto it = breakdown.find(name);
        if (it == breakdown.end() || it->is_null())
            return 0.0;
        return it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    DayShares shares;
    const auto applied = breakdown.find("cash_applied");
    const char *cashKey = applied != breakdown.end() && !applied->is_null() ? "cash_applied"
                                                                            : "cash_tendered";
    const auto cash = share(cashKey);
    if (!cash)
        return shares;
    shares.cash = *cash;
    const auto card = share("card");
    if (!card)
        return shares;
    shares.card = *card;
    shares.debt = share("debt").value_or(0.0);
    return shares;
}

bool isMixedMethod(const QString &method)
{
    return method == u"karma" || method == u"mixed";
}

struct SalesData
{
    qint64 cashCount = 0, cardCount = 0, creditCount = 0, karmaCount = 0;
    double cashClass = 0.0, cardClass = 0.0, creditClass = 0.0;
    double karmaTotal = 0.0, karmaCash = 0.0, karmaCard = 0.0, karmaDebt = 0.0;
    QList<SaleDetailLine> lines;

    double cashTotal() const { return cashClass + karmaCash; }
    double cardTotal() const { return cardClass + karmaCard; }
    double creditTotal() const { return creditClass + karmaDebt; }
};

struct TransactionsData
{
    double orderDepositCash = 0.0, orderDepositCard = 0.0;
    double orderDeliveryCash = 0.0, orderDeliveryCard = 0.0;
    double collectionCash = 0.0, collectionCard = 0.0;
    QList<CollectionDetailLine> collections;
};

struct RefundData
{
    double cash = 0.0, card = 0.0, other = 0.0;
};

struct DayReads
{
    SalesData sales;
    double revenue = 0.0, discount = 0.0;
    TransactionsData transactions;
    RefundData refunds;
    OrderBreakdown orders;
    double expensesTotal = 0.0;
    QList<CashExpenseItem> expenses;
    bool hasCount = false;
    double savedOpening = 0.0;
    std::optional<double> savedCounted;
    double previousClosing = 0.0;
    double totalReceivables = 0.0;
    qint64 skippedRows = 0;
};

// A row whose amount is no number is left out of the figures, counted for the screen and
// logged with its table and id, so the owner is told and the row can be found.
void skipRow(DayReads &into, const char *table, const Json &row)
{
    ++into.skippedRows;
    qCWarning(lcEndOfDay).noquote()
            << QStringLiteral("row left out of the day report, its amount is no number: %1 %2")
                       .arg(QLatin1String(table), dayText(row, "id"));
}

// What a ledger row moved: `paid_amount`, else `amount`. None for a row that moved nothing, and
// for one whose amounts are no number (counted as left out).
std::optional<double> ledgerMoney(const Json &row, DayReads &into)
{
    const auto paid = dayAmount(row, "paid_amount");
    const auto amount = dayAmount(row, "amount");
    if (!paid || !amount) {
        skipRow(into, "financial_transactions", row);
        return std::nullopt;
    }
    const double value = dayPresent(row, "paid_amount") ? *paid : *amount;
    return value > 0.0 ? std::optional<double>(value) : std::nullopt;
}

void readDirectSales(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    const QString tail = QStringLiteral(
                                 "FROM sales s LEFT JOIN customers c ON s.customer_id = c.id "
                                 "WHERE %1 AND %2 ORDER BY %3 DESC")
                                 .arg(sql::countedSale(QStringLiteral("s")), dayMatch("s.created_at"),
                                      sql::localDateTime(QStringLiteral("s.created_at")));
    const QString head = QStringLiteral(
            "SELECT s.id, COALESCE(c.name, 'Genel Müşteri') AS customer_name, "
            "LOWER(COALESCE(s.payment_method, 'cash')) AS method, s.created_at, ");
    const Rows rows = sql::firstAnsweringForm(
            reader,
            { head
                      + QStringLiteral("s.total_amount, %1 AS paid_amount, "
                                       "(SELECT ft.metadata FROM financial_transactions ft "
                                       "WHERE ft.reference_id = s.id AND ft.type = 'sale' "
                                       "LIMIT 1) AS ft_metadata ")
                                .arg(sql::paidAtSale(QStringLiteral("s")))
                      + tail,
              head
                      + QStringLiteral("COALESCE(s.total_amount, s.total_amount_cents / 100.0, "
                                       "0.0) AS total_amount, COALESCE(s.paid_amount, "
                                       "s.total_amount_cents / 100.0, 0.0) AS paid_amount, "
                                       "NULL AS ft_metadata ")
                      + tail },
            day);
    SalesData &data = into.sales;
    for (const Json &row : rows) {
        const auto total = dayAmount(row, "total_amount");
        const auto paid = dayAmount(row, "paid_amount");
        if (!total || !paid) {
            skipRow(into, "sales", row);
            continue;
        }
        SaleDetailLine line;
        line.id = dayText(row, "id");
        line.customerName = dayText(row, "customer_name", QStringLiteral("Genel Müşteri"));
        line.total = *total;
        line.method = dayText(row, "method", QStringLiteral("cash")).toLower();
        line.createdAt = parseFlexibleDateTime(row.value("created_at", Json()));
        if (EndOfDayRepository::isCash(line.method)) {
            line.cashPart = line.total;
            ++data.cashCount;
            data.cashClass += line.total;
        } else if (EndOfDayRepository::isCard(line.method)) {
            line.cardPart = line.total;
            ++data.cardCount;
            data.cardClass += line.total;
        } else if (isMixedMethod(line.method)) {
            const DayShares shares
                    = paymentBreakdown(row, "ft_metadata").value_or(DayShares {});
            line.cashPart = shares.cash;
            line.cardPart = shares.card;
            line.debtPart = shares.debt;
            if (shares.cash == 0.0 && shares.card == 0.0 && shares.debt == 0.0) {
                line.cashPart = *paid;
                line.debtPart = std::max(0.0, line.total - *paid);
            }
            ++data.karmaCount;
            data.karmaTotal += line.total;
            data.karmaCash += line.cashPart;
            data.karmaCard += line.cardPart;
            data.karmaDebt += line.debtPart;
        } else {
            // A credit sale's down payment is money in the drawer: only the rest is new debt.
            const double down = std::clamp(*paid, 0.0, std::max(0.0, line.total));
            line.cashPart = down;
            line.debtPart = line.total - down;
            ++data.creditCount;
            data.creditClass += line.debtPart;
            data.cashClass += down;
        }
        data.lines.push_back(line);
    }
}

void readTotals(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    const QString key = day.front().get<QString>();
    const SalesRevenue sales = readSalesRevenue(reader, key, key);
    into.revenue = sales.total;
    into.discount = sales.discount;
}

// A mixed ledger row's cash and card from its breakdown. Without a breakdown the whole amount is
// cash; a breakdown that cannot be read keeps the cash read so far (else the whole amount), and
// no card share, and is logged.
DayShares ledgerShares(const Json &row, const QString &method, double amount)
{
    if (!isMixedMethod(method))
        return EndOfDayRepository::isCard(method) ? DayShares { 0.0, amount, 0.0 }
                                                   : DayShares { amount, 0.0, 0.0 };
    const QString text = dayText(row, "metadata");
    if (text.isEmpty())
        return { amount, 0.0, 0.0 };
    const std::optional<Json> decoded = json::parse(text.toUtf8());
    if (decoded && decoded->is_object() && !decoded->contains("payment_breakdown"))
        return { amount, 0.0, 0.0 };
    const auto unreadable = [&](double cash) {
        qCWarning(lcEndOfDay).noquote()
                << QStringLiteral("[EndOfDayRepo] Payment breakdown json parse error: ")
                        + dayText(row, "id");
        return DayShares { cash, 0.0, 0.0 };
    };
    if (!decoded || !decoded->is_object() || !(*decoded)["payment_breakdown"].is_object())
        return unreadable(amount);
    const Json &breakdown = (*decoded)["payment_breakdown"];
    const auto number = [&](const char *key) -> std::optional<double> {
        const auto it = breakdown.find(key);
        if (it == breakdown.end() || it->is_null())
            return 0.0;
        return it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    const auto applied = breakdown.find("cash_applied");
    const auto cash = number(applied != breakdown.end() && !applied->is_null() ? "cash_applied"
                                                                               : "cash_tendered");
    if (!cash)
        return unreadable(amount);
    const auto card = number("card");
    if (!card)
        return unreadable(*cash);
    return { *cash, *card, 0.0 };
}

void readTransactions(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    const Rows rows = reader.rawQuery(
            QStringLiteral(
                    "SELECT ft.id, COALESCE(c.name, 'Cari Müşteri') AS customer_name, ft.type, "
                    "ft.amount, ft.paid_amount, LOWER(COALESCE(ft.payment_method, 'cash')) "
                    "AS method, ft.description, ft.metadata, ft.created_at, o.id AS is_order "
                    "FROM financial_transactions ft "
                    "LEFT JOIN customers c ON ft.customer_id = c.id "
                    "LEFT JOIN orders o ON ft.reference_id = o.id "
                    "WHERE (ft.is_deleted IS NULL OR ft.is_deleted = 0) AND %1 "
                    "ORDER BY %2 DESC")
                    .arg(dayMatch("ft.created_at"),
                         sql::localDateTime(QStringLiteral("ft.created_at"))),
            day);
    TransactionsData &data = into.transactions;
    for (const Json &row : rows) {
        const QString type = dayText(row, "type").toLower();
        const bool isOrder = dayPresent(row, "is_order");
        const bool payment = type == u"payment" || type == u"collection";
        // A sale's own row, debts, refunds and cancellations bring no money in here.
        if (!payment && !(isOrder && type == u"sale"))
            continue;
        const std::optional<double> money = ledgerMoney(row, into);
        if (!money)
            continue;
        const double value = *money;
        const QString method = dayText(row, "method", QStringLiteral("cash")).toLower();
        const DayShares shares = ledgerShares(row, method, value);
        if (isOrder && !payment) {
            data.orderDepositCash += shares.cash;
            data.orderDepositCard += shares.card;
        } else if (isOrder) {
            data.orderDeliveryCash += shares.cash;
            data.orderDeliveryCard += shares.card;
        } else {
            // Also a payment naming a sale: it was taken on its own day, after the sale, whose
            // own day counts only what the sale took at the counter.
            data.collectionCash += shares.cash;
            data.collectionCard += shares.card;
            CollectionDetailLine line;
            line.id = dayText(row, "id");
            line.customerName = dayText(row, "customer_name", QStringLiteral("Cari Müşteri"));
            line.amount = value;
            line.method = method;
            if (dayPresent(row, "description"))
                line.description = dayText(row, "description");
            line.createdAt = parseFlexibleDateTime(row.value("created_at", Json()));
            data.collections.push_back(line);
        }
    }
}

void addRefund(RefundData &into, const QString &method, double sum)
{
    if (EndOfDayRepository::isCard(method))
        into.card += sum;
    else if (EndOfDayRepository::isCash(method))
        into.cash += sum;
    else
        into.other += sum;
}

void readRefunds(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    const auto refundsForm = [](const char *saleAmount) {
        return QStringLiteral("SELECT method, COALESCE(SUM(amount), 0) AS total FROM (%1) "
                              "WHERE %2 GROUP BY method")
                .arg(sql::saleRefunds(QLatin1String(saleAmount)), dayMatch("created_at"));
    };
    const Rows saleRefunds = sql::firstAnsweringForm(
            reader,
            { refundsForm("COALESCE(total_amount, total_amount_minor / 100.0, 0.0)"),
              refundsForm("COALESCE(total_amount, 0.0)") },
            day);
    // Money handed back for a returned order exists only as a ledger "refund" row paid out; a
    // sale's refund has its `refunds` record (counted above) and its ledger row names that sale,
    // so those rows are left out here and no refund counts twice.
    const Rows orderRefunds = reader.rawQuery(
            QStringLiteral(
                    "SELECT LOWER(COALESCE(ft.payment_method, 'cash')) AS method, "
                    "COALESCE(SUM(ft.paid_amount), 0) AS total FROM financial_transactions ft "
                    "WHERE LOWER(COALESCE(ft.type, '')) = 'refund' AND ft.paid_amount > 0 "
                    "AND (ft.is_deleted IS NULL OR ft.is_deleted = 0) "
                    "AND NOT EXISTS (SELECT 1 FROM refunds r WHERE r.sale_id = ft.reference_id "
                    "OR 'refund-' || r.sale_id = ft.reference_id "
                    "OR 'refund-' || r.id = ft.id OR r.id = ft.reference_id) "
                    "AND NOT EXISTS (SELECT 1 FROM sales rs WHERE rs.id = ft.reference_id "
                    "AND (LOWER(COALESCE(rs.status, '')) = 'refund' "
                    "OR rs.receipt_no LIKE 'REF-%')) "
                    "AND %1 GROUP BY method")
                    .arg(dayMatch("ft.created_at")),
            day);
    for (const Json &row : saleRefunds)
        addRefund(into.refunds,
                  dayText(row, "method", QStringLiteral("cash")),
                  dayNumber(row, "total"));
    // Paid out, so it left the drawer or the terminal, whatever the method's name.
    for (const Json &row : orderRefunds) {
        const QString method = dayText(row, "method", QStringLiteral("cash"));
        if (EndOfDayRepository::isCard(method))
            into.refunds.card += dayNumber(row, "total");
        else
            into.refunds.cash += dayNumber(row, "total");
    }
}

void readOrderBreakdown(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    const QString deliveredAt
            = QStringLiteral("COALESCE(o.actual_delivery_date, o.updated_at, o.created_at)");
    const Rows orders = reader.rawQuery(
            QStringLiteral("SELECT o.id, o.order_number, o.status, "
                           "COALESCE(c.name, 'Genel Müşteri') AS customer_name, "
                           "COALESCE(o.total_amount, 0) AS total_amount, %1 AS delivered_at "
                           "FROM orders o LEFT JOIN customers c ON o.customer_id = c.id "
                           "WHERE (o.is_deleted IS NULL OR o.is_deleted = 0) AND %2 = ? "
                           "ORDER BY %3 DESC")
                    .arg(deliveredAt, sql::localDayKey(deliveredAt),
                         sql::localDateTime(
                                 QStringLiteral("COALESCE(o.actual_delivery_date, o.updated_at)"))),
            day);
    OrderBreakdown &breakdown = into.orders;
    // Payments of the delivery day are those whose stored time falls on that local day, in
    // whichever of the three forms it is stored.
    const QString ledger
            = QStringLiteral("SELECT id, amount, paid_amount, "
                             "LOWER(COALESCE(payment_method, '')) AS method, (%1 = ?) AS on_day "
                             "FROM financial_transactions WHERE reference_id = ? "
                             "AND (is_deleted IS NULL OR is_deleted = 0)")
                      .arg(sql::localDayKey(QStringLiteral("created_at")));
    for (const Json &order : orders) {
        if (!isDeliveredOrderStatus(dayText(order, "status")))
            continue;
        DeliveredOrderLine line;
        line.id = dayText(order, "id");
        line.orderNumber = dayText(order, "order_number");
        line.customerName = dayText(order, "customer_name", QStringLiteral("Genel Müşteri"));
        const auto total = dayAmount(order, "total_amount");
        if (!total) {
            skipRow(into, "orders", order);
            continue;
        }
        line.total = *total;
        line.deliveredAt = parseFlexibleNullableDateTime(order.value("delivered_at", Json()));
        for (const Json &row : reader.rawQuery(ledger, { day.front(), line.id })) {
            const std::optional<double> money = ledgerMoney(row, into);
            if (!money)
                continue;
            const double value = *money;
            if (dayNumber(row, "on_day") == 0.0)
                line.prepaid += value;
            else if (EndOfDayRepository::isCard(dayText(row, "method")))
                line.cardToday += value;
            else
                line.cashToday += value;
        }
        line.remaining = std::max(0.0, line.total - (line.prepaid + line.cashToday + line.cardToday));
        ++breakdown.deliveredCount;
        breakdown.deliveredTotal += line.total;
        breakdown.deliveredPrepaid += line.prepaid;
        breakdown.deliveredCash += line.cashToday;
        breakdown.deliveredCard += line.cardToday;
        breakdown.deliveredRemaining += line.remaining;
        breakdown.deliveredOrders.push_back(line);
    }
    const Rows statuses = reader.rawQuery(
            QStringLiteral("SELECT %1 AS status, COUNT(*) AS n, "
                           "COALESCE(SUM(total_amount), 0) AS total FROM orders "
                           "WHERE (is_deleted IS NULL OR is_deleted = 0) AND %2 GROUP BY 1")
                    .arg(sql::statusKey(QStringLiteral("status")), dayMatch("created_at")),
            day);
    for (const Json &row : statuses) {
        const QString status = dayText(row, "status");
        const auto count = static_cast<qint64>(dayNumber(row, "n"));
        if (EndOfDayRepository::isPending(status)) {
            breakdown.pendingCount += count;
            breakdown.pendingTotal += dayNumber(row, "total");
        } else if (EndOfDayRepository::isCancelled(status)) {
            breakdown.cancelledCount += count;
        }
    }
}

void readCashRecords(ReportReader &reader, const SqlArgs &day, DayReads &into)
{
    // A file of an older version may lack the drawer's tables until its first count is saved.
    if (!reader.tableExists(QStringLiteral("cash_expenses"))
        || !reader.tableExists(QStringLiteral("cash_counts")))
        return;
    const Rows expenses = reader.rawQuery(
            QStringLiteral("SELECT id, amount, category, description, created_at "
                           "FROM cash_expenses WHERE is_deleted = 0 AND %1 "
                           "ORDER BY created_at DESC")
                    .arg(dayMatch("created_at")),
            day);
    qint64 kurus = 0;
    for (const Json &row : expenses) {
        const auto amount = dayAmount(row, "amount");
        if (!amount) {
            skipRow(into, "cash_expenses", row);
            continue;
        }
        kurus += SafeMoney::toCents(*amount);
        into.expenses.push_back({ dayText(row, "id"), *amount,
                                  dayText(row, "category", QStringLiteral("Genel")),
                                  dayText(row, "description"), dayText(row, "created_at") });
    }
    into.expensesTotal = static_cast<double>(kurus) / 100.0;

    const Rows saved = reader.rawQuery(
            QStringLiteral("SELECT opening_balance, counted_cash FROM cash_counts "
                           "WHERE date = ? LIMIT 1"),
            day);
    if (!saved.empty()) {
        into.hasCount = true;
        into.savedOpening = dayNumber(saved.front(), "opening_balance");
        if (dayPresent(saved.front(), "counted_cash"))
            into.savedCounted = dayNumber(saved.front(), "counted_cash");
    }
    const Rows previous = reader.rawQuery(
            QStringLiteral("SELECT counted_cash FROM cash_counts WHERE date < ? "
                           "ORDER BY date DESC LIMIT 1"),
            day);
    if (!previous.empty())
        into.previousClosing = dayNumber(previous.front(), "counted_cash");
}

void readReceivables(ReportReader &reader, DayReads &into)
{
    const Rows rows = sql::firstAnsweringForm(
            reader,
            { QStringLiteral("SELECT COALESCE(SUM(-balance), 0) AS total FROM customers "
                             "WHERE balance < 0"),
              QStringLiteral("SELECT COALESCE(SUM(-balance_cents), 0) / 100.0 AS total "
                             "FROM customers WHERE balance_cents < 0") },
            {});
    if (!rows.empty())
        into.totalReceivables = dayNumber(rows.front(), "total");
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

EndOfDayReport assembleReport(const QDateTime &date, const DayReads &reads)
{
    EndOfDayReport report;
    report.date = date;
    report.directSalesGross = reads.revenue + reads.discount;
    report.orderRevenue = reads.orders.deliveredTotal;
    report.totalRevenue = report.directSalesGross + report.orderRevenue;
    report.totalDiscount = reads.discount;
    report.totalRefunds = reads.refunds.cash + reads.refunds.card + reads.refunds.other;
    report.skippedRows = reads.skippedRows;

    const SalesData &sales = reads.sales;
    const bool karma = sales.karmaCount > 0;
    const auto note = [karma](const char *text) {
        return karma ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };
    report.paymentLines = {
        { QStringLiteral("Nakit Satış"), sales.cashCount, sales.cashTotal(),
          note("Karma nakit payı dahil") },
        { QStringLiteral("Kredi Kartı"), sales.cardCount, sales.cardTotal(),
          note("Karma kart payı dahil") },
        { QStringLiteral("Vadeli (Veresiye)"), sales.creditCount, sales.creditTotal(),
          note("Karma vadeli payı dahil") },
    };
    if (karma)
        report.paymentLines.push_back(
                { QStringLiteral("Karma Satışlar"), sales.karmaCount, sales.karmaTotal,
                  QStringLiteral("₺") + twoDecimals(sales.karmaCash) + QStringLiteral(" N + ₺")
                          + twoDecimals(sales.karmaCard) + QStringLiteral(" K + ₺")
                          + twoDecimals(sales.karmaDebt) + QStringLiteral(" V") });
    report.saleDetails = sales.lines;
    report.orderBreakdown = reads.orders;

    CashFlowSummary &cash = report.cashFlow;
    const TransactionsData &ledger = reads.transactions;
    cash.openingCash = reads.hasCount ? reads.savedOpening : reads.previousClosing;
    cash.cashSales = sales.cashTotal();
    cash.orderDepositCash = ledger.orderDepositCash;
    cash.orderDeliveryCash = ledger.orderDeliveryCash;
    cash.collectionCash = ledger.collectionCash;
    cash.cashRefunds = reads.refunds.cash;
    cash.accountRefunds = reads.refunds.other;
    cash.totalExpenses = reads.expensesTotal;
    cash.cardSales = sales.cardTotal();
    cash.orderDepositCard = ledger.orderDepositCard;
    cash.orderDeliveryCard = ledger.orderDeliveryCard;
    cash.collectionCard = ledger.collectionCard;
    cash.cardRefunds = reads.refunds.card;
    cash.collections = ledger.collections;
    cash.expenses = reads.expenses;
    cash.countedCash = reads.hasCount ? reads.savedCounted : std::nullopt;

    report.receivables.newReceivables = reads.orders.deliveredRemaining + sales.creditTotal();
    report.receivables.collectedToday = ledger.collectionCash + ledger.collectionCard;
    report.receivables.totalReceivables = reads.totalReceivables;
    return report;
}

// The schema creates the drawer's tables; a file of an older version gets them with its first
// write of this run.
void ensureCashTables(DbGateway &gateway)
{
    SyncDbExecutor(gateway).ensureOnce("end_of_day_cash_tables", [](DbExecutor &executor) {
        createSchemaObjects(executor, { "cash_expenses", "idx_cash_expenses_date", "cash_counts" });
    });
}

} // namespace

EndOfDayRepository::EndOfDayRepository(DbGateway &gateway)
    : EndOfDayRepository(gateway, ReportReadConnection::forGateway(gateway))
{ }

EndOfDayRepository::EndOfDayRepository(DbGateway &gateway,
                                       std::shared_ptr<ReportReadConnection> reader)
    : m_gateway(gateway)
    , m_reader(std::move(reader))
{ }

bool EndOfDayRepository::isCash(const QString &method)
{
    return method == u"cash" || method == u"nakit" || method == u"peşin" || method == u"pesin";
}

bool EndOfDayRepository::isCard(const QString &method)
{
    static const std::array<QString, 5> kCard = { QStringLiteral("card"),
                                                  QStringLiteral("credit_card"),
                                                  QStringLiteral("kredi_karti"),
                                                  QStringLiteral("kart"), QStringLiteral("pos") };
    return std::find(kCard.begin(), kCard.end(), method) != kCard.end()
            || method.contains(QStringLiteral("card"));
}

bool EndOfDayRepository::isPending(const QString &status)
{
    switch (orderStatusKind(status)) {
    case OrderStatusKind::created:
    case OrderStatusKind::preparing:
    case OrderStatusKind::ready:
    case OrderStatusKind::shipped:
        return true;
    default:
        return status == u"confirmed" || status == u"hazirlaniyor";
    }
}

bool EndOfDayRepository::isCancelled(const QString &status)
{
    return isCancelledOrderStatus(status);
}

QCoro::Task<EndOfDayReport> EndOfDayRepository::getReport(QDateTime day)
{
    const QDate local = day.toLocalTime().date();
    const QDateTime date(local, QTime(0, 0));
    // Only a trivially destructible value crosses to the worker: the job object may be destroyed
    // on either thread.
    const DayReads reads = co_await m_reader->run([local](ReportReader &reader) {
        const SqlArgs args { endOfDayKey(QDateTime(local, QTime(0, 0))) };
        DayReads into;
        readDirectSales(reader, args, into);
        readOrderBreakdown(reader, args, into);
        readTransactions(reader, args, into);
        readRefunds(reader, args, into);
        readTotals(reader, args, into);
        readCashRecords(reader, args, into);
        readReceivables(reader, into);
        return into;
    });
    co_return assembleReport(date, reads);
}

std::optional<QString> EndOfDayRepository::terminalId()
{
    try {
        const Preferences &prefs = Preferences::instance();
        for (const char *key : { "installation_id", "device_id", "terminal_id" }) {
            const QString name = QString::fromLatin1(key);
            if (prefs.containsKey(name))
                return prefs.getString(name).value_or(QString());
        }
    } catch (const std::exception &error) {
        qCWarning(lcEndOfDay).noquote()
                << QStringLiteral("[EndOfDayRepo] SharedPreferences terminal_id read error: ")
                        + QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

QString EndOfDayRepository::countId(const std::optional<QString> &terminalId, const QString &dayKey)
{
    if (terminalId && !terminalId->isEmpty())
        return QStringLiteral("count_") + *terminalId + QLatin1Char('_') + dayKey;
    return QStringLiteral("count_") + dayKey;
}

void EndOfDayRepository::saveCashCount(const QString &dayKey,
                                       double countedCash,
                                       double expectedCash,
                                       double openingBalance)
{
    const QString now = toIso8601String(Clock::instance().now().toLocalTime());
    const std::optional<QString> terminal = terminalId();
    const QString id = countId(terminal, dayKey);
    const double difference = countedCash - expectedCash;
    ensureCashTables(m_gateway);
    m_gateway.transaction([&] {
        // The day is unique among all workstations' counts: a row of another id for it was
        // written elsewhere and must not be overwritten, nor meet the raw constraint.
        const Rows existing = m_gateway.rawQuery(
                QStringLiteral("SELECT id FROM cash_counts WHERE date = ? LIMIT 1"), { dayKey });
        if (!existing.empty() && dayText(existing.front(), "id") != id)
            throw AppError(QStringLiteral("Bu gün için başka bir kasadan kaydedilmiş bir sayım "
                                          "var; sayım bu kasadan kaydedilemedi."));
        m_gateway.rawInsert(
                QStringLiteral("INSERT INTO cash_counts (id, date, opening_balance, counted_cash, "
                               "expected_cash, difference, notes, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?) ON CONFLICT(id) DO UPDATE "
                               "SET opening_balance = excluded.opening_balance, "
                               "counted_cash = excluded.counted_cash, "
                               "expected_cash = excluded.expected_cash, "
                               "difference = excluded.difference, notes = excluded.notes, "
                               "updated_at = excluded.updated_at"),
                { id, dayKey, openingBalance, countedCash, expectedCash, difference, now, now });
        Json payload = Json::object();
        payload["id"] = id;
        payload["date"] = dayKey;
        payload["terminal_id"] = terminal ? Json(*terminal) : Json();
        payload["opening_balance"] = openingBalance;
        payload["counted_cash"] = countedCash;
        payload["expected_cash"] = expectedCash;
        payload["difference"] = difference;
        payload["notes"] = nullptr;
        payload["updated_at"] = now;
        SyncOutboxV4::enqueue(m_gateway, id, QStringLiteral("cash_count"), SyncOperation::upsert,
                              payload);
    });
}

void EndOfDayRepository::addCashExpense(const QString &category,
                                        const QDateTime &day,
                                        const QString &description,
                                        double amount)
{
    // Milliseconds alone collide within one workstation and across them; the prefix stays.
    const QString id = QStringLiteral("exp_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString trimmedCategory = category.trimmed();
    Json row = Json::object();
    row["id"] = id;
    row["amount"] = amount;
    row["category"] = trimmedCategory.isEmpty() ? QStringLiteral("Genel") : trimmedCategory;
    row["description"] = description.trimmed();
    row["created_at"] = toIso8601String(day);
    row["is_deleted"] = 0;
    ensureCashTables(m_gateway);
    m_gateway.transaction([&] {
        m_gateway.insert(QStringLiteral("cash_expenses"), row);
        SyncOutboxV4::enqueueInserted(m_gateway, id, QStringLiteral("cash_expense"), row);
    });
}

void EndOfDayRepository::deleteCashExpense(const QString &id)
{
    ensureCashTables(m_gateway);
    m_gateway.transaction([&] {
        Json values = Json::object();
        values["is_deleted"] = 1;
        m_gateway.update(QStringLiteral("cash_expenses"), values, QStringLiteral("id = ?"), { id });
        Json payload = Json::object();
        payload["id"] = id;
        payload["is_deleted"] = 1;
        SyncOutboxV4::enqueue(m_gateway, id, QStringLiteral("cash_expense"),
                              SyncOperation::remove, payload);
    });
}

} // namespace korvane
