/*
 * Builds a database of shop trading day by day, with products, customers, amounts and states
 * picked by arithmetic on running counters rather than at random. Products and customers are
 * written first, because later rows refer to them through in-memory lists. Each day then adds its
 * sales, collections, hand-written debts, orders and expenses, while a running debt per customer,
 * shared by the sales and the collections, steers who pays and how much. Triggers are off during
 * the load and come back before the commit; balances are settled after it. The schema must be in
 * place before the filling starts.
 */
#include "shop_year.h"

#include "legacy_workload.h"

#include "domain/utils/line_amount.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace korvane::bench {
namespace {

// Sums and splits of sales and orders are made in whole cents and pass through here when written,
// so fractions don't build up rounding errors: 12345 becomes 123.45.
double lira(long long cents)
{
    return double(cents) / 100.0;
}

// A stored time `minutes` after the shop's first day at 00:00 local, in the form `form` picks:
// local ISO text, UTC ISO text with "Z", or epoch milliseconds (stored by a TEXT column as its
// digits).
class ShopTimes
{
public:
    // Midnight here is local time, since no time zone is given.
    explicit ShopTimes(const QDate &firstDay)
        : m_start(firstDay, QTime(0, 0))
    { }

    std::string local(long long minutes) const
    {
        return at(minutes).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    }

    // Callers pass a running counter as `form`, so neighbouring rows take different forms: 0 gives
    // local text, 1 gives UTC text, 2 gives milliseconds, 3 is local again. A negative counter
    // could give a negative remainder and fall into the default.
    Value at(long long minutes, long long form) const
    {
        switch (form % 3) {
        case 0:
            return local(minutes);
        case 1:
            return at(minutes)
                    .toUTC()
                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                    .toStdString();
        default:
            return at(minutes).toMSecsSinceEpoch();
        }
    }

private:
    // Negative minutes reach back before the first day, which the products' creation times use.
    // addSecs counts elapsed seconds, so in a zone that changes its clocks the local hour shifts
    // from then on.
    QDateTime at(long long minutes) const { return m_start.addSecs(minutes * 60); }

    QDateTime m_start;
};

// How many of `total` fall on day `d` of `days`, spread evenly.
int shopShare(long long total, int d, int days)
{
    // Each day gets the difference of two rounded-down running totals, so the days add up to
    // exactly `total`. Ten over four days gives 2, 3, 2 and 3. `days` must not be zero.
    return int(total * (d + 1) / days - total * d / days);
}

// What sales and orders need to know of a product, kept in memory so that it is not read back from
// the database.
struct ShopProduct
{
    std::string id;
    std::string name;
    double price = 0.0; // per piece, or per kilogram for a weighed product
    bool weighed = false;
};

// One line of a sale: `quantity` pieces, or kilograms of a weighed product, priced by the
// program's line rule.
struct ShopLine
{
    // Position in the catalog, not the product's id.
    std::size_t product = 0;
    double quantity = 0.0;
    // The line's amount after rounding to whole cents; a sale's total is the sum of these.
    long long cents = 0;
};

// Takes cents and writes lira. The cash tendered equals the cash applied, which is why the change
// is fixed at 0.0.
std::string breakdownOf(long long cash, long long card, long long debt)
{
    // The fixed text takes 85 characters, which leaves about 26 for each of the four amounts;
    // snprintf would cut a longer text short rather than overrun the buffer.
    char text[192];
    std::snprintf(text,
                  sizeof text,
                  "{\"payment_breakdown\":{\"cash_tendered\":%.2f,\"cash_applied\":%.2f,"
                  "\"card\":%.2f,\"debt\":%.2f,\"change\":0.0}}",
                  lira(cash),
                  lira(cash),
                  lira(card),
                  lira(debt));
    return text;
}

} // namespace

void fillShopYear(SQLite::Database &db, const ShopYearSize &size)
{
    // Until the commit, an exception rolls back everything below, the dropped triggers included,
    // since SQLite's schema changes are transactional too.
    SQLite::Transaction transaction(db);
    // With the triggers gone, the inserts below don't fire them row by row. The search index keeps
    // its own list of trigger names, so those are dropped separately.
    DatabaseTriggers::dropTriggers(db);
    for (const std::string_view name : ProductSearchIndex::kTriggerNames)
        db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
    const ShopTimes times(size.firstDay);
    // Both end days count: 21 November to 20 December is 29 days apart and gives 30. The busy day
    // is the last index.
    const int days = int(size.firstDay.daysTo(size.busyDay)) + 1;
    const int busyIndex = days - 1;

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
                          "sale_type",
                          "category",
                          "sku",
                          "vat",
                          "is_active",
                          "created_at",
                          "updated_at",
                          "is_synced" });
    // The rate 20 stands twice, so half of the products carry it and a quarter each carry 1 and
    // 10.
    static const long long kVatRates[] = { 1, 10, 20, 20 };
    std::vector<ShopProduct> catalog;
    for (long long i = 0; i < size.products; ++i) {
        // Thirteen digits and the terminator fit: product 5 becomes 8682000000005. The barcode
        // doubles as the product's id.
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "868%010lld", 2000000000LL + i);
        // Prices run from 4.50 to 527.75 and repeat after 300 products. Steps of a quarter are
        // exact in binary, so the price itself carries no rounding error.
        const double price = 4.5 + double(i % 300) * 1.75;
        // One product in ten is sold by weight, its price per kilogram.
        const bool weighed = i % 10 == 9;
        ShopProduct product { barcode, "YIL ÜRÜN " + std::to_string(i), price, weighed };
        // Stock runs from 0 to 59 against a minimum of 5, so some products are out of stock or
        // low. Creation times fall on the day before the first day, between 00:00 and 09:59, so
        // products are older than the sales.
        products.insert({ product.id,
                          product.name,
                          price,
                          minor(price),
                          price * 0.7,
                          minor(price * 0.7),
                          (long long)(i % 60),
                          5LL,
                          "MARKA",
                          weighed ? "kg" : "adet",
                          weighed ? "weighed" : "piece",
                          kProductCategories[i % 5],
                          "YSKU-" + std::to_string(i),
                          kVatRates[i % 4],
                          1LL,
                          times.local(-1440 + i % 600),
                          times.local(-1440 + i % 600),
                          1LL });
        // Moved last, because the insert above still reads the id and name. The position in the
        // catalog equals the product's number.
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
    // In order of customer number; `owed` below uses the same positions.
    std::vector<std::string> customerIds;
    for (long long i = 0; i < size.customers; ++i) {
        const std::string id = uuidLike('y', i);
        // Joined over the run, a few every day.
        const Value joined = times.at(i * days * 1440 / size.customers + 600, i);
        // The joining time depends on the customer's number: number 1500 of 3000 in a run of 354
        // days joins on day index 177 at 10:00. The balance starts at zero and is settled from the
        // ledger at the end.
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
    // The shop's columns and a row's metadata (a karma sale's payment breakdown) after them.
    std::vector<std::string> ledgerWithMetadata = ledgerColumns();
    // Appended after the shared columns, so `account` must give the metadata as its last value.
    ledgerWithMetadata.emplace_back("metadata");
    BulkInsert ledger(db, "financial_transactions", ledgerWithMetadata);
    long long ledgerRows = 0;
    // Writes one ledger row from amounts in lira and derives the minor-unit columns from them. It
    // leaves `owed` alone; a caller whose row changes the running debt must adjust that itself.
    const auto account = [&](const std::string &id,
                             const char *type,
                             const std::string &customer,
                             double amount,
                             double paid,
                             double debt,
                             const Value &reference,
                             const std::string &description,
                             const Value &method,
                             const Value &when,
                             const Value &metadata) {
        // Refunds bring their own id and other rows pass an empty one to get the next number. The
        // counter moves on for both, so numbers can be skipped but are not used twice.
        ledger.insert({ id.empty() ? uuidLike('l', ledgerRows) : id,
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
        ++ledgerRows;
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

    // What each customer owes so far, in lira. It guides the collections and is not written to the
    // database.
    std::vector<double> owed(customerIds.size(), 0.0);
    // These counters run on across the days instead of restarting, because ids, customers,
    // products and time forms are derived from them; a restart would repeat ids.
    long long sale = 0;
    long long collection = 0;
    long long manualDebt = 0;
    long long order = 0;
    long long expense = 0;
    // The sizes give totals for the whole run, so the busy day's part comes off before the rest is
    // spread: 150,000 sales less 1,500 leaves 148,500 for the other 353 days.
    const int quietSales = size.sales - size.busySales;
    const int quietCollections = size.collections - size.busyCollections;
    const int quietOrders = size.orders - size.busyDeliveries;
    // Indexed by the order number modulo seven, so "delivered" comes up twice in seven. Orders of
    // the busy day don't use the table.
    static const char *const kOrderStates[] = { "delivered", "delivered", "completed", "shipped",
                                                "preparing", "created",   "cancelled" };

    for (int d = 0; d < days; ++d) {
        const bool busy = d == busyIndex;
        const long long dayStart = static_cast<long long>(d) * 1440;
        // The shop is open from 08:00 to 21:00.
        const auto openMinute = [&](long long k, long long n) {
            // Spreads n events over the 780 open minutes: three fall at 08:00, 12:20 and 16:40.
            // For k below n the result stays before 21:00, and the lower bound of 1 avoids a
            // division by zero.
            return dayStart + 480 + k * 780 / std::max(n, 1LL);
        };

        // The quiet share is spread over the days before the busy one, hence `days - 1`. In a run
        // of a single day that day is the busy one, so the division by zero is not reached.
        const long long salesToday = busy ? size.busySales : shopShare(quietSales, d, days - 1);
        for (long long k = 0; k < salesToday; ++k, ++sale) {
            const std::string id = uuidLike('t', sale);
            const long long minute = openMinute(k, salesToday);
            const Value when = times.at(minute, sale);
            // One sale in three has four lines and the others three, which makes ten lines for
            // every three sales.
            const int lineCount = sale % 3 == 0 ? 4 : 3;
            long long total = 0;
            std::vector<ShopLine> picked;
            for (int l = 0; l < lineCount; ++l) {
                // The steps of 389 keep the lines of one sale on different products for both
                // catalog sizes in use: with 240 products the offsets are 0, 149, 58 and 207. A
                // new size should be checked for this.
                const std::size_t p = std::size_t((sale * 11 + l * 389) % size.products);
                // Weighed goods by the gram, 250 g to 1.5 kg; pieces one to three.
                const double quantity = catalog[p].weighed
                        ? double(250 + (sale * 37 + l * 113) % 1250) / 1000.0
                        : double(1 + (sale + l) % 3);
                // Each line is rounded to cents before it is added, so the sale's total equals the
                // sum of its stored lines.
                const long long cents
                        = LineAmount::cents(catalog[p].price, quantity, catalog[p].weighed);
                picked.push_back({ p, quantity, cents });
                total += cents;
            }
            // The last digit decides the payment: 0 to 2 karma, 3 on account, 4 and 5 card, 6 to 9
            // cash. The remainders chosen below rely on this.
            const int kind = int(sale % 10);
            const bool karma = kind < 3;
            const bool onAccount = kind == 3;
            // One sale in a hundred. Both remainders end in 7, so these are cash sales without a
            // customer.
            const bool cancelled = sale % 200 == 7 || sale % 200 == 107;
            const std::size_t c = std::size_t(sale * 31 % size.customers);
            const std::string customer = karma || onAccount ? customerIds[c] : "";
            // The debt takes what the two rounded shares leave, so the parts add up to the total:
            // 1001 cents split into 400 cash, 300 card and 301 debt.
            const long long cash = karma ? std::llround(double(total) * 0.4) : 0;
            const long long card = karma ? std::llround(double(total) * 0.3) : 0;
            const long long debt = karma ? total - cash - card : onAccount ? total : 0;
            const long long paidAtSale = total - debt;
            const char *method = karma ? "karma"
                    : onAccount        ? "veresiye"
                    : kind < 6         ? "card"
                                       : "cash";

            // One sale on the account in four is paid later: on the day itself, the next day or
            // three days on, by card or in cash, through the sale detail or as a collection that
            // names the sale; one in eight is paid off whole.
            const bool paidLater = debt > 0 && !cancelled && sale % 4 == 1;
            // Maps the remainders 0, 1 and 2 to 0, 1 and 3 days. Sale 21 gives 21 / 4 = 5,
            // remainder 2, so it is paid three days later.
            const int laterDays = int(sale / 4 % 3) == 2 ? 3 : int(sale / 4 % 3);
            // A payment that would fall after the busy day is left out, and the sale then stays
            // open.
            const bool laterInRun = paidLater && d + laterDays <= busyIndex;
            // Halving rounds down, so a debt of 301 cents is paid with 150 and leaves 151.
            const long long later = !laterInRun ? 0 : sale % 8 == 1 ? debt : debt / 2;
            // The sale's row shows the later payment as already paid, while its ledger row keeps
            // the amount paid at the counter and the later payment gets a ledger row of its own.
            const long long paid = paidAtSale + later;

            // Returns of walk-in sales go back in their own kind; one of a sale on the account
            // goes to the account. Some are taken the next day.
            const bool walkInReturn = !cancelled && (sale % 100 == 15 || sale % 100 == 16);
            // The last digit 3 makes this a sale wholly on account.
            const bool accountReturn = !cancelled && sale % 100 == 13;
            // Alternates by the hundred: sale 15 is returned the same day, sale 115 the next.
            const int returnDays = int(sale / 100 % 2);
            const bool returned = (walkInReturn || accountReturn) && d + returnDays <= busyIndex;
            // Returns concern the first line. The reference holds because `picked` has at least
            // three lines and doesn't grow any more.
            const ShopLine &first = picked.front();
            // Refunds the price of one piece or kilogram, but no more than the line cost: three
            // pieces at 6.25 give back 6.25, while 250 g at 20.00 a kilogram gives back 5.00.
            const long long refundCents = returned
                    ? std::min<long long>(first.cents,
                                          std::llround(catalog[first.product].price * 100))
                    : 0;
            const std::string refundMethod = accountReturn ? "balance" : method;

            const std::string receipt = "Y" + std::to_string(200000 + sale);
            // A return shows in the refunded amounts and in the last column; the status stays
            // "completed".
            sales.insert({ id,
                           customer,
                           receipt,
                           lira(total),
                           total,
                           lira(paid),
                           paid,
                           method,
                           cancelled ? (sale % 200 == 7 ? "cancelled" : "İptal") : "completed",
                           when,
                           when,
                           "yidem-" + id,
                           1LL,
                           lira(refundCents),
                           refundCents,
                           cancelled          ? "cancelled"
                                   : returned ? "partially_refunded"
                                              : "completed" });
            for (int l = 0; l < lineCount; ++l) {
                const ShopLine &line = picked[std::size_t(l)];
                const ShopProduct &product = catalog[line.product];
                saleLines.insert({ id + "-" + std::to_string(l),
                                   id,
                                   product.id,
                                   product.name,
                                   line.quantity,
                                   product.price,
                                   minor(product.price),
                                   lira(line.cents),
                                   line.cents,
                                   when });
            }
            if (returned) {
                // Reusing the sale's number is enough for a unique id, as a sale has at most one
                // refund.
                const std::string refundId = uuidLike('r', sale);
                // Half an hour after the sale, or a day more. The shifted counter gives the refund
                // a different time form from its sale.
                const Value refundWhen = times.at(minute + 30 + returnDays * 1440, sale + 1);
                refunds.insert({ refundId,
                                 id,
                                 lira(refundCents),
                                 refundMethod,
                                 "Müşteri iadesi",
                                 "completed",
                                 refundWhen });
                refundLines.insert({ refundId + "-0",
                                     refundId,
                                     id + "-0",
                                     catalog[first.product].id,
                                     first.quantity,
                                     lira(refundCents),
                                     lira(refundCents) });
                if (!customer.empty()) {
                    // Credited to the account: the refund's ledger row pays nothing out.
                    account("refund-" + refundId,
                            "refund",
                            customer,
                            lira(refundCents),
                            refundMethod == "balance" ? 0.0 : lira(refundCents),
                            0.0,
                            id,
                            "Müşteri iadesi",
                            refundMethod,
                            refundWhen,
                            Value());
                    if (refundMethod == "balance")
                        owed[c] -= lira(refundCents);
                }
            }
            // Walk-in sales leave no rows in the customer ledger.
            if (customer.empty())
                continue;
            account({},
                    "sale",
                    customer,
                    lira(total),
                    lira(paidAtSale),
                    lira(debt),
                    id,
                    "Satış " + receipt,
                    method,
                    when,
                    karma ? Value(breakdownOf(cash, card, debt)) : Value());
            if (cancelled) {
                account({},
                        "cancellation",
                        customer,
                        lira(total),
                        lira(paidAtSale),
                        lira(debt),
                        id,
                        "İptal " + receipt,
                        method,
                        times.at(minute + 5, sale),
                        Value());
                continue;
            }
            // The whole debt is added and the later payment taken off at once, even if dated days
            // ahead, so that day's collections don't count on money already spoken for. It also
            // means ledger rows are not inserted in order of time.
            owed[c] += lira(debt);
            if (later > 0) {
                // Sale 21 is divisible by three, so its payment is written as a "collection"; 21 /
                // 4 = 5 is odd, so it is in cash. The reference names the sale in both types.
                account({},
                        sale % 3 == 0 ? "collection" : "payment",
                        customer,
                        lira(later),
                        lira(later),
                        lira(debt - later),
                        id,
                        "Satış ödemesi " + receipt,
                        sale / 4 % 2 == 0 ? "card" : "cash",
                        times.at(minute + 90 + laterDays * 1440, sale + 2),
                        Value());
                owed[c] -= lira(later);
            }
        }

        const long long collectionsToday
                = busy ? size.busyCollections : shopShare(quietCollections, d, days - 1);
        for (long long k = 0; k < collectionsToday; ++k, ++collection) {
            // Two fifths of what the customer owes, from one that owes something; one customer
            // in five never pays, so old debts stay open.
            std::size_t c = std::size_t(collection * 17 % size.customers);
            // Steps on until a customer owes at least 1.00 and has a number not divisible by five.
            // After 50 steps the customer reached is taken as is, so the search always ends.
            for (int tries = 0; tries < 50 && (owed[c] < 1.0 || c % 5 == 0); ++tries)
                c = (c + 1) % owed.size();
            // Multiplying by 40 and dividing by 100 takes two fifths rounded to cents: 123.45
            // gives 49.38. The floor of 1.00 applies to small debts, so 2.00 gives 1.00 instead of
            // 0.80.
            const double amount = std::max(std::round(owed[c] * 40.0) / 100.0, 1.0);
            owed[c] -= amount;
            account({},
                    "collection",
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

        // The busy day gets no hand-written debts, so the whole number is spread over the days
        // before it.
        const long long debtsToday = busy ? 0 : shopShare(size.manualDebts, d, days - 1);
        for (long long k = 0; k < debtsToday; ++k, ++manualDebt) {
            const std::size_t c = std::size_t(manualDebt * 7 % size.customers);
            const double amount = 15.0 + double(manualDebt % 40);
            // Raises the running debt by 15.00 to 54.00, which later collections can then draw on.
            owed[c] += amount;
            account({},
                    "manual_debt",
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
                = busy ? size.busyDeliveries : shopShare(quietOrders, d, days - 1);
        for (long long k = 0; k < ordersToday; ++k, ++order) {
            const std::string id = uuidLike('o', order);
            const long long minute = openMinute(k, ordersToday);
            const Value when = times.at(minute, order);
            // One cancelled order in two is written the Turkish way.
            const char *status = busy  ? "delivered"
                    : order % 14 == 13 ? "İptal"
                                       : kOrderStates[order % 7];
            long long total = 0;
            for (int l = 0; l < 3; ++l) {
                const ShopProduct &p = catalog[std::size_t((order * 13 + l * 577) % size.products)];
                // Half a kilogram, one and one and a half for weighed goods; one, two and three
                // for pieces.
                const double quantity = p.weighed ? 0.5 * (1 + l) : double(1 + l);
                total += LineAmount::cents(p.price, quantity, p.weighed);
                // Lines go in before their order, because the order's row needs the total they add
                // up to.
                orderLines.insert({ id + "-" + std::to_string(l),
                                    id,
                                    p.id,
                                    p.name,
                                    quantity,
                                    p.price,
                                    times.local(minute) });
            }
            // The string_view makes this compare the text; two plain char pointers would compare
            // addresses.
            const bool delivered = std::string_view(status) == "delivered"
                    || std::string_view(status) == "completed";
            const std::string &customer = customerIds[std::size_t(order * 13 % size.customers)];
            if (busy) {
                // Booked with a deposit on the account and paid off on delivery, by cash and
                // card in turn, so the day's delivered orders split into what each brought.
                const long long deposit = std::llround(double(total) * 0.3);
                const char *method = k % 2 ? "card" : "cash";
                // The deposit leaves a debt that the payment an hour later clears: of 1001 cents,
                // 300 are paid now and 701 then. The pair cancels out, so `owed` needs no change.
                // Orders of quiet days write no ledger rows.
                account({},
                        "sale",
                        customer,
                        lira(total),
                        lira(deposit),
                        lira(total - deposit),
                        id,
                        "Sipariş YS-" + std::to_string(100000 + order),
                        method,
                        when,
                        Value());
                account({},
                        "payment",
                        customer,
                        lira(total - deposit),
                        lira(total - deposit),
                        0.0,
                        id,
                        "Teslimat ödemesi",
                        method,
                        times.at(minute + 60, order + 1),
                        Value());
            }
            orders.insert({ id,
                            "YS-" + std::to_string(100000 + order),
                            customer,
                            status,
                            lira(total),
                            times.local(minute),
                            delivered ? Value(times.local(minute + 60)) : Value(),
                            when,
                            when,
                            1LL });
        }

        // Expenses have no separate busy-day number, so they are spread over every day, the last
        // included.
        const long long expensesToday = shopShare(size.expenses, d, days);
        for (long long k = 0; k < expensesToday; ++k, ++expense)
            expenses.insert({ uuidLike('e', expense),
                              50.0 + double(expense % 30) * 5.0,
                              expense % 3 == 0 ? "kira" : "genel",
                              "Gider " + std::to_string(expense),
                              times.local(openMinute(k, expensesToday)) });
    }

    // Restored after the last insert and before the commit, so the loaded rows are not committed
    // without their triggers.
    DatabaseTriggers::createTriggers(db);
    if (db.tableExists("product_search_fts"))
        ProductSearchIndex::ensure(db);
    // The commit must come before the checkpoint below, which SQLite refuses inside a write
    // transaction.
    transaction.commit();
    // Replaces the zero balances written with the customers by figures from the finished ledger.
    OpeningRepairs::reconcileAllCustomerBalances(db);
    // Moves the write-ahead log into the main file and empties the log, so the database file holds
    // the whole shop by itself.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

QDateTime shopYearNow(const ShopYearSize &size)
{
    // Half an hour after closing, in local time like the shop's own clock.
    return QDateTime(size.busyDay, QTime(21, 30));
}

void writeShopYear(const QString &path, const ShopYearSize &size)
{
    // An existing file would be opened with its contents, not emptied, so the path should have no
    // file yet.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Set before any transaction, since SQLite can't switch to or from WAL inside one; the mode is
    // stored in the file.
    db.exec("PRAGMA journal_mode = WAL");
    DatabaseOpening::onCreate(db);
    db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
    fillShopYear(db, size);
}

QString shopYearFile()
{
    // Renamed whenever the generator changes what it writes, so an old cached file is not reused.
    return cachedFile(QStringLiteral("legacy_v63_shop_year_g5.db"),
                      [](const QString &path) { writeShopYear(path, kShopYear); });
}

} // namespace korvane::bench
