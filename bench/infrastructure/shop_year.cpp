/*
 * Builds a SQLite database holding one synthetic shop year for benchmarks and hands its path out
 * through a file cache. Everything is derived from running counters with modulo arithmetic, so no
 * random source is involved. Products and customers are written first, because the day loop refers
 * to them by index; each day then adds sales, collections, manual debts, orders and expenses in
 * that order, sharing one ledger writer and one table of what each customer owes. The last day is
 * the busy one and has its own row counts. Triggers are dropped before the load and recreated
 * after it, and customer balances are reconciled once the rows are committed.
 */
#include "shop_year.h"

#include "legacy_workload.h"

#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace korvane::bench {
namespace {

constexpr int kYearProducts = 8'000;
constexpr int kYearCustomers = 3'000;
// The totals for sales, collections and orders include the busy day's rows. The busy counts are
// subtracted from them before the rest is spread, so a busy count must stay below its total or the
// quiet days get no rows.
constexpr int kYearSales = 150'000;
constexpr int kYearCollections = 100'000;
constexpr int kYearManualDebts = 19'700;
constexpr int kYearOrders = 10'000;
constexpr int kYearOrderLines = 3;
constexpr int kYearExpenses = 3'000;
// Zero-based day number of the busy day, which is also the last day generated. A busy day of 31
// January would give 30, and the day loop would run 31 times.
const int kYearBusyIndex = int(QDate(2025, 1, 1).daysTo(kShopYearBusyDay));

// Rounds to two decimals, halves away from zero: 4.375 becomes 437.5, then 438, then 4.38. Sums
// and percentages go through it so that binary fractions do not pile up in stored amounts.
double yearCents(double lira)
{
    return std::round(lira * 100.0) / 100.0;
}

// A stored time `minutes` after 2025-01-01 00:00 local, in the form `form` picks: local ISO
// text, UTC ISO text with "Z", or epoch milliseconds (stored by a TEXT column as its digits).
class YearTimes
{
public:
    // QDateTime without a time spec is local time, so the start is local midnight and the instant
    // behind it depends on the machine's time zone.
    YearTimes()
        : m_startMs(QDateTime(QDate(2025, 1, 1), QTime(0, 0)).toMSecsSinceEpoch())
    { }

    // Callers pass a running row number as `form`, so neighbouring rows rotate through the three
    // forms. Passing the number plus one gives a follow-up row a different form from the row it
    // belongs to.
    Value at(long long minutes, long long form) const
    {
        switch (form % 3) {
        case 0:
            return timeAt(minutes);
        case 1:
            return QDateTime::fromMSecsSinceEpoch(ms(minutes), Qt::UTC)
                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                    .toStdString();
        default:
            return ms(minutes);
        }
    }

private:
    // Minutes are added as elapsed seconds to the local start. Minute 480 is therefore 28,800,000
    // ms after the start, and the UTC text and the millisecond form both describe that same
    // instant.
    long long ms(long long minutes) const
    {
        return QDateTime::fromMSecsSinceEpoch(m_startMs).addSecs(minutes * 60).toMSecsSinceEpoch();
    }

    long long m_startMs;
};

// How many of `total` fall on day `d` of `days`, spread evenly.
int yearShare(long long total, int d, int days)
{
    // Subtracting two cumulative floors makes the days add up to exactly `total`, with no
    // remainder to hand out. For 10 over 4 days the running totals are 2, 5, 7 and 10, so the days
    // get 2, 3, 2 and 3. `d` must run from 0 to days - 1 for the sum to hold.
    return int(total * (d + 1) / days - total * d / days);
}

// The part of a product that sale and order lines copy. It is kept in memory so that the generator
// need not query the products table for each line.
struct YearProduct
{
    std::string id;
    std::string name;
    double price = 0.0;
};

// Expects a database whose schema already exists. All rows and the trigger changes sit in one
// transaction, so an exception before the commit rolls everything back, while the balance
// reconciliation and the checkpoint run after it.
void fillShopYear(SQLite::Database &db)
{
    SQLite::Transaction transaction(db);
    // The bulk rows are inserted without triggers firing for each of them. The search index's
    // triggers have their own list of names and are dropped separately below.
    DatabaseTriggers::dropTriggers(db);
    for (const std::string_view name : ProductSearchIndex::kTriggerNames)
        db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
    const YearTimes times;

    // Values are passed by position in every insert, so a column added or moved here needs the
    // same change in the matching insert call.
    BulkInsert products(db,
                        "products",
                        { "id",
                          "name",
                          "price",
                          "price_minor",
                          "purchase_price",
                          "purchase_price_minor",
                          "quantity",
                          "min_stock",
                          "brand",
                          "unit",
                          "category",
                          "sku",
                          "vat",
                          "is_active",
                          "created_at",
                          "updated_at",
                          "is_synced" });
    // The rate 20 is listed twice, so with i % 4 half of the products get it and a quarter each
    // get 1 and 10.
    static const long long kVatRates[] = { 1, 10, 20, 20 };
    std::vector<YearProduct> catalog;
    for (long long i = 0; i < kYearProducts; ++i) {
        char barcode[16];
        // Three prefix digits and a ten-digit number make 13 characters, which with the terminator
        // fit the 16-byte buffer. Product 42 becomes 8682000000042, and this string is also its
        // primary key.
        std::snprintf(barcode, sizeof barcode, "868%010lld", 2000000000LL + i);
        // Prices repeat every 300 products and run from 4.50 to 527.75 in steps of 1.75.
        const double price = 4.5 + double(i % 300) * 1.75;
        YearProduct product { barcode, "YIL ÜRÜN " + std::to_string(i), price };
        products.insert({ product.id,
                          product.name,
                          price,
                          minor(price),
                          price * 0.7,
                          minor(price * 0.7),
                          (long long)(i % 60),
                          5LL,
                          "MARKA",
                          "adet",
                          kProductCategories[i % 5],
                          "YSKU-" + std::to_string(i),
                          kVatRates[i % 4],
                          1LL,
                          timeAt(i),
                          timeAt(i),
                          1LL });
        // A product's position in the catalog equals its number i, which the modulo picks for
        // sales and orders rely on. The move must stay after the insert, which still reads the id
        // and name.
        catalog.push_back(std::move(product));
    }

    BulkInsert customers(db,
                         "customers",
                         { "id",
                           "name",
                           "normalized_name",
                           "phone",
                           "balance",
                           "status",
                           "is_active",
                           "created_at",
                           "updated_at",
                           "is_synced" });
    // OR IGNORE keeps an existing row with this id instead of failing the load. The row is not
    // added to customerIds, so the index picks below never choose it.
    db.exec("INSERT OR IGNORE INTO customers (id, name, created_at, updated_at) VALUES ('', "
            "'Peşin Müşteri', '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000')");
    std::vector<std::string> customerIds;
    for (long long i = 0; i < kYearCustomers; ++i) {
        const std::string id = uuidLike('y', i);
        // Joined over the year, a few every day.
        const Value joined = times.at(i * (kYearBusyIndex + 1) * 1440 / kYearCustomers + 600, i);
        // The balance starts at 0.0 for everyone and is left alone during the load; the
        // reconciliation after the commit deals with it.
        customers.insert({ id,
                           "YIL MÜŞTERİ " + std::to_string(i),
                           "yil musteri " + std::to_string(i),
                           "0533" + std::to_string(2000000 + i),
                           0.0,
                           "active",
                           1LL,
                           joined,
                           joined,
                           1LL });
        customerIds.push_back(id);
    }

    BulkInsert sales(db,
                     "sales",
                     { "id",
                       "customer_id",
                       "receipt_no",
                       "total_amount",
                       "total_amount_minor",
                       "paid_amount",
                       "paid_amount_minor",
                       "payment_method",
                       "status",
                       "created_at",
                       "updated_at",
                       "idempotency_key",
                       "is_synced",
                       "refunded_amount",
                       "refunded_amount_minor",
                       "fsm_state" });
    BulkInsert saleLines(db, "sale_items", saleLineColumns());
    // The shop's columns and a karma sale's payment breakdown after them.
    std::vector<std::string> ledgerWithMetadata = ledgerColumns();
    // The extra column goes last, so `metadata` must also be the last value in the `account`
    // insert.
    ledgerWithMetadata.emplace_back("metadata");
    BulkInsert ledger(db, "financial_transactions", ledgerWithMetadata);
    long long ledgerRows = 0;
    // Writes one ledger row for whichever event calls it. The ledgerRows counter is captured by
    // reference and shared by all event types, so ids do not repeat between, say, a sale and a
    // collection. It does not touch `owed`; callers adjust that themselves.
    const auto account = [&](const char *type,
                             const std::string &customer,
                             double amount,
                             double paid,
                             double debt,
                             const Value &reference,
                             const std::string &description,
                             const Value &method,
                             const Value &when,
                             const Value &metadata) {
        ledger.insert({ uuidLike('l', ledgerRows++),
                        type,
                        customer,
                        amount,
                        minor(amount),
                        paid,
                        minor(paid),
                        debt,
                        minor(debt),
                        reference,
                        description,
                        method,
                        when,
                        "bench-device",
                        1LL,
                        metadata });
    };
    BulkInsert refunds(
            db,
            "refunds",
            { "id", "sale_id", "amount", "refund_method", "reason", "status", "created_at" });
    BulkInsert refundLines(db,
                           "refund_items",
                           { "id",
                             "refund_id",
                             "sale_item_id",
                             "product_id",
                             "quantity",
                             "unit_refund_amount",
                             "subtotal" });
    BulkInsert orders(db,
                      "orders",
                      { "id",
                        "order_number",
                        "customer_id",
                        "status",
                        "total_amount",
                        "order_date",
                        "actual_delivery_date",
                        "created_at",
                        "updated_at",
                        "is_synced" });
    BulkInsert orderLines(db,
                          "order_items",
                          { "id",
                            "order_id",
                            "product_id",
                            "product_name",
                            "quantity",
                            "unit_price",
                            "created_at" });
    BulkInsert expenses(
            db, "cash_expenses", { "id", "amount", "category", "description", "created_at" });

    // Running debt per customer, indexed like customerIds. It is never stored and serves only to
    // find customers to collect from and to size the payment.
    std::vector<double> owed(customerIds.size(), 0.0);
    // These counters run on across days and must not be reset in the loop: they feed the row ids,
    // so restarting one would produce duplicate keys. They also choose products, customers,
    // statuses and time forms.
    long long sale = 0;
    long long collection = 0;
    long long manualDebt = 0;
    long long order = 0;
    long long expense = 0;
    const int days = kYearBusyIndex + 1;
    const int quietSales = kYearSales - kShopYearBusySales;
    const int quietCollections = kYearCollections - kShopYearBusyCollections;
    const int quietOrders = kYearOrders - kShopYearBusyDeliveries;
    static const char *const kOrderStates[] = { "delivered", "delivered", "delivered", "shipped",
                                                "preparing", "created",   "cancelled" };

    for (int d = 0; d < days; ++d) {
        const bool busy = d == kYearBusyIndex;
        const long long dayStart = static_cast<long long>(d) * 1440;
        // The shop is open from 08:00 to 21:00.
        const auto openMinute = [&](long long k, long long n) {
            // Spreads n events over the 780 minutes from 08:00, which is minute 480. With n = 3,
            // event 1 falls at 480 + 260 = 740, or 12:20. Since k stays below n, the result is
            // always before 21:00, and the max avoids dividing by zero when n is 0.
            return dayStart + 480 + k * 780 / std::max(n, 1LL);
        };

        // The quiet rows are shared over days - 1 days, because the busy day at the end takes its
        // own fixed count.
        const long long salesToday = busy ? kShopYearBusySales : yearShare(quietSales, d, days - 1);
        for (long long k = 0; k < salesToday; ++k, ++sale) {
            const std::string id = uuidLike('t', sale);
            const long long minute = openMinute(k, salesToday);
            const Value when = times.at(minute, sale);
            const int lineCount = sale % 3 == 0 ? 4 : 3;
            double total = 0.0;
            std::vector<std::pair<std::size_t, double>> picked;
            for (int l = 0; l < lineCount; ++l) {
                // The step of 389 keeps the products within one sale distinct, as even the fourth
                // line is only 1167 away from the first in a catalog of 8000. Sale 5 picks
                // products 55, 444 and 833 with quantities 3, 1 and 2.
                const std::size_t p = std::size_t((sale * 11 + l * 389) % kYearProducts);
                const double quantity = double(1 + (sale + l) % 3);
                picked.emplace_back(p, quantity);
                total += yearCents(catalog[p].price * quantity);
            }
            total = yearCents(total);
            // Out of every ten sales, 0 to 2 are karma, 3 is entirely on account, 4 and 5 are card
            // and 6 to 9 are cash.
            const int kind = int(sale % 10);
            const bool karma = kind < 3;
            const bool onAccount = kind == 3;
            const bool cancelled = sale % 200 == 7;
            // Because 31 leaves 1 when divided by 10 and 3000 is a multiple of 10, c ends in the
            // same digit as the sale number. Sales that leave a debt therefore reach only
            // customers whose index ends in 0 to 3.
            const std::size_t c = std::size_t(sale * 31 % kYearCustomers);
            const std::string customer = karma || onAccount ? customerIds[c] : "";
            // Cash and card are rounded shares of 40 and 30 percent, and the debt is whatever
            // remains, so the three parts add up to the total. A total of 33.50 splits into 13.40,
            // 10.05 and 10.05, which makes 23.45 paid.
            const double cash = karma ? yearCents(total * 0.4) : 0.0;
            const double card = karma ? yearCents(total * 0.3) : 0.0;
            const double debt = karma ? yearCents(total - cash - card) : onAccount ? total : 0.0;
            const double paid = yearCents(total - debt);
            const char *method = karma ? "karma"
                    : onAccount        ? "veresiye"
                    : kind < 6         ? "card"
                                       : "cash";
            // Sales 11, 111, 211 and so on return one unit of their first line. Sale 11 starts
            // with product 121 at 216.25, so that is the refund although the line holds three
            // units. Each line has at least one unit, so the refund cannot exceed it.
            const bool refunded = !cancelled && sale % 100 == 11;
            const double refund = refunded ? yearCents(catalog[picked[0].first].price) : 0.0;
            const std::string receipt = "Y" + std::to_string(200000 + sale);
            sales.insert({ id,
                           customer,
                           receipt,
                           total,
                           minor(total),
                           paid,
                           minor(paid),
                           method,
                           cancelled ? "cancelled" : "completed",
                           when,
                           when,
                           "yidem-" + id,
                           1LL,
                           refund,
                           minor(refund),
                           cancelled ? "cancelled" : "completed" });
            // Uses the picks made while totalling and rounds each subtotal the same way, so the
            // lines add up to the stored sale total.
            for (int l = 0; l < lineCount; ++l) {
                const auto [p, quantity] = picked[std::size_t(l)];
                const double subtotal = yearCents(catalog[p].price * quantity);
                saleLines.insert({ id + "-" + std::to_string(l),
                                   id,
                                   catalog[p].id,
                                   catalog[p].name,
                                   quantity,
                                   catalog[p].price,
                                   minor(catalog[p].price),
                                   subtotal,
                                   minor(subtotal),
                                   when });
            }
            if (refunded) {
                const std::string refundId = uuidLike('r', sale);
                refunds.insert({ refundId,
                                 id,
                                 refund,
                                 "cash",
                                 "Müşteri iadesi",
                                 "completed",
                                 times.at(minute + 30, sale + 1) });
                refundLines.insert({ refundId + "-0",
                                     refundId,
                                     id + "-0",
                                     catalog[picked[0].first].id,
                                     1LL,
                                     refund,
                                     refund });
            }
            // Plain cash and card sales have no customer and so get no ledger row and leave `owed`
            // alone. Anything every sale needs must be written above this point.
            if (customer.empty())
                continue;
            // Only karma sales store this breakdown, because the ledger row's paid amount merges
            // cash and card into one figure.
            char breakdown[128];
            std::snprintf(breakdown,
                          sizeof breakdown,
                          "{\"cash\":%.2f,\"card\":%.2f,\"debt\":%.2f}",
                          cash,
                          card,
                          debt);
            account("sale",
                    customer,
                    total,
                    paid,
                    debt,
                    id,
                    "Satış " + receipt,
                    method,
                    when,
                    karma ? Value(std::string(breakdown)) : Value());
            if (cancelled) {
                account("cancellation",
                        customer,
                        total,
                        paid,
                        debt,
                        id,
                        "İptal " + receipt,
                        method,
                        times.at(minute + 5, sale),
                        Value());
            } else {
                owed[c] += debt;
            }
        }

        // Collections come after the day's sales, so debts made that day can already be paid.
        // Manual debts are added later in the loop body and can first be collected on the next
        // day.
        const long long collectionsToday
                = busy ? kShopYearBusyCollections : yearShare(quietCollections, d, days - 1);
        for (long long k = 0; k < collectionsToday; ++k, ++collection) {
            // Two fifths of what the customer owes, from one that owes something; one customer
            // in five never pays, so old debts stay open.
            std::size_t c = std::size_t(collection * 17 % kYearCustomers);
            // The walk wraps at the end of the list and takes at most 50 steps. If it finds no
            // debtor, the customer it stopped on is used, so the planned number of collections is
            // still written.
            for (int tries = 0; tries < 50 && (owed[c] < 1.0 || c % 5 == 0); ++tries)
                c = (c + 1) % owed.size();
            // A debt of 100.00 gives a payment of 40.00 and leaves 60.00 for later collections.
            // The floor of 1.0 prevents zero or negative payments when little or nothing is owed.
            const double amount = std::max(yearCents(owed[c] * 0.4), 1.0);
            owed[c] -= amount;
            account("collection",
                    customerIds[c],
                    amount,
                    amount,
                    0.0,
                    Value(),
                    "Tahsilat",
                    collection % 4 == 0 ? "card" : "cash",
                    times.at(openMinute(k, collectionsToday), collection),
                    Value());
        }

        // The busy day gets no manual debts, so the whole yearly count falls on the days before
        // it.
        const long long debtsToday = busy ? 0 : yearShare(kYearManualDebts, d, days - 1);
        for (long long k = 0; k < debtsToday; ++k, ++manualDebt) {
            const std::size_t c = std::size_t(manualDebt * 7 % kYearCustomers);
            const double amount = 15.0 + double(manualDebt % 40);
            // Amounts run from 15 to 54. Adding them to `owed` is what lets later collections find
            // these debts.
            owed[c] += amount;
            account("manual_debt",
                    customerIds[c],
                    amount,
                    0.0,
                    amount,
                    Value(),
                    "Borç kaydı",
                    Value(),
                    times.at(openMinute(k, debtsToday), manualDebt),
                    Value());
        }

        const long long ordersToday
                = busy ? kShopYearBusyDeliveries : yearShare(quietOrders, d, days - 1);
        for (long long k = 0; k < ordersToday; ++k, ++order) {
            const std::string id = uuidLike('o', order);
            const long long minute = openMinute(k, ordersToday);
            const Value when = times.at(minute, order);
            // Cycling through the seven states makes three in seven quiet orders delivered. On the
            // busy day every order is delivered, so its delivery count is exact.
            const char *status = busy ? "delivered" : kOrderStates[order % 7];
            double total = 0.0;
            for (int l = 0; l < kYearOrderLines; ++l) {
                const YearProduct &p = catalog[std::size_t((order * 13 + l * 577) % kYearProducts)];
                const double quantity = double(1 + l);
                total += p.price * quantity;
                orderLines.insert({ id + "-" + std::to_string(l),
                                    id,
                                    p.id,
                                    p.name,
                                    quantity,
                                    p.price,
                                    when });
            }
            const bool delivered = std::string_view(status) == "delivered";
            const std::string &customer = customerIds[std::size_t(order * 13 % kYearCustomers)];
            if (busy) {
                // Booked with a deposit on the account and paid off on delivery, by cash and
                // card in turn, so the day's delivered orders split into what each brought.
                const double booked = yearCents(total);
                // An order of 200.00 is booked with 60.00 paid and 140.00 as debt, and the payment
                // row below brings the other 140.00. The two rows cancel each other's debt, which
                // is why `owed` is not changed here.
                const double deposit = yearCents(booked * 0.3);
                const char *method = k % 2 ? "card" : "cash";
                account("sale",
                        customer,
                        booked,
                        deposit,
                        yearCents(booked - deposit),
                        id,
                        "Sipariş YS-" + std::to_string(100000 + order),
                        method,
                        when,
                        Value());
                // The payment carries the order's id as its reference, like the booking. It is
                // dated an hour later, matching the delivery date, and is stored in the next time
                // form.
                account("payment",
                        customer,
                        yearCents(booked - deposit),
                        yearCents(booked - deposit),
                        0.0,
                        id,
                        "Teslimat ödemesi",
                        method,
                        times.at(minute + 60, order + 1),
                        Value());
            }
            // The order is inserted after its lines because its total is summed while they are
            // written. The order and delivery dates keep one fixed form, while created_at and
            // updated_at rotate.
            orders.insert({ id,
                            "YS-" + std::to_string(100000 + order),
                            customer,
                            status,
                            yearCents(total),
                            timeAt(minute),
                            delivered ? Value(timeAt(minute + 60)) : Value(),
                            when,
                            when,
                            1LL });
        }

        // Expenses are spread over all days, the busy one included, so this divides by `days` and
        // not by days - 1.
        const long long expensesToday = yearShare(kYearExpenses, d, days);
        for (long long k = 0; k < expensesToday; ++k, ++expense)
            expenses.insert({ uuidLike('e', expense),
                              50.0 + double(expense % 30) * 5.0,
                              expense % 3 == 0 ? "kira" : "genel",
                              "Gider " + std::to_string(expense),
                              timeAt(openMinute(k, expensesToday)) });
    }

    // The triggers return only after the last bulk insert and still inside the transaction, so a
    // committed file has both the rows and the triggers.
    DatabaseTriggers::createTriggers(db);
    if (db.tableExists("product_search_fts"))
        ProductSearchIndex::ensure(db);
    transaction.commit();
    // Needs the complete ledger, since customers were inserted with a zero balance and nothing
    // above updates it.
    OpeningRepairs::reconcileAllCustomerBalances(db);
    // Moves the write-ahead log into the main database file and empties the log, so the data is in
    // the one file whose path is returned. It must follow the commit, as SQLite cannot checkpoint
    // inside an open write transaction.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace

QDateTime shopYearNow()
{
    // Half an hour after closing in local time, so every sale of the busy day lies before it.
    return QDateTime(kShopYearBusyDay, QTime(21, 30));
}

QString shopYearFile()
{
    // Renamed whenever the generator changes what it writes, so an old cached file is not reused.
    return cachedFile(QStringLiteral("legacy_v62_shop_year_g4.db"), [](const QString &path) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Set before any transaction starts, because SQLite cannot switch to or from WAL inside
        // one.
        db.exec("PRAGMA journal_mode = WAL");
        DatabaseOpening::onCreate(db);
        // Written after onCreate so that the file ends up marked with the legacy version, whatever
        // value the schema creation left there.
        db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
        fillShopYear(db);
    });
}

} // namespace korvane::bench
