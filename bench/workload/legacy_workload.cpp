/*
 * Generates the benchmark shop and keeps it as a cached file. largeShopFile asks cachedFile for
 * the file; when it is absent, the schema is created, fillShop loads it through BulkInsert, and
 * the result is renamed into place. The shop's rows are computed from their row numbers, without
 * randomness or a clock, so the same sizes give the same products, customers, sales and ledger.
 * addAccountHistory stands apart and adds ledger rows for one customer to a database that is
 * already open.
 */
#include "legacy_workload.h"

#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace korvane::bench {

BulkInsert::BulkInsert(SQLite::Database &db,
                       const std::string &table,
                       std::vector<std::string> wanted)
    : m_wanted(std::move(wanted))
{
    std::set<std::string> present;
    SQLite::Statement info(db, "PRAGMA table_info(" + table + ")");
    // Column 1 of a table_info row is the column's name; column 0 is its number.
    while (info.executeStep())
        present.insert(info.getColumn(1).getString());
    std::string columns;
    std::string marks;
    for (std::size_t i = 0; i < m_wanted.size(); ++i) {
        if (!present.count(m_wanted[i]))
            continue;
        m_used.push_back(i);
        columns += (columns.empty() ? "" : ", ") + m_wanted[i];
        marks += marks.empty() ? "?" : ", ?";
    }
    m_statement = std::make_unique<SQLite::Statement>(
            db, "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
}

BulkInsert::~BulkInsert() = default;

// `values` must follow the order of the wanted columns and include those the table lacks; at()
// throws if the list is too short for a used position.
void BulkInsert::insert(const std::vector<Value> &values)
{
    // SQLite numbers its parameters from 1, and they count used columns, not wanted ones.
    int index = 1;
    for (const std::size_t i : m_used) {
        const Value &v = values.at(i);
        // The cast selects the 64-bit overload where int64_t and long long are different types. An
        // empty Value matches none of the three tests and is bound as NULL.
        if (const auto *n = std::get_if<long long>(&v))
            m_statement->bind(index, static_cast<int64_t>(*n));
        else if (const auto *d = std::get_if<double>(&v))
            m_statement->bind(index, *d);
        else if (const auto *s = std::get_if<std::string>(&v))
            m_statement->bind(index, *s);
        else
            m_statement->bind(index);
        ++index;
    }
    m_statement->exec();
    // Without the reset the statement could not run again. Old bindings survive it, but the next
    // insert overwrites each of them.
    m_statement->reset();
}

const char *const kProductCategories[5]
        = { "Gıda", "İçecek", "Temizlik", "Kırtasiye", "Şarküteri" };

std::string uuidLike(char kind, long long n)
{
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  "%08llx-%c000-4000-8000-%012llx",
                  n * 2654435761LL % 0xffffffffLL,
                  kind,
                  n);
    return text;
}

// Minutes after 2025-01-01 00:00 as local ISO-8601 text with milliseconds.
std::string timeAt(long long minutes)
{
    // Every year counts 365 days, so 29 February is never written. The large shop's last sale, at
    // minute 374,997, is day 260 and becomes 2025-09-18T09:57. Minutes must not be negative.
    static const int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    long long day = minutes / 1440;
    const int hour = int(minutes % 1440 / 60);
    const int minute = int(minutes % 60);
    int year = 2025;
    while (day >= 365) {
        day -= 365;
        ++year;
    }
    // `day` is below 365 here, the sum of the table, so the loop stops within its twelve months.
    int month = 0;
    while (day >= kDays[month]) {
        day -= kDays[month];
        ++month;
    }
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  "%04d-%02d-%02lldT%02d:%02d:00.000",
                  year,
                  month + 1,
                  day + 1,
                  hour,
                  minute);
    return text;
}

// Adding a half and cutting off rounds halves up: 3.125 becomes 312.5, then 313. This holds for
// amounts from zero up, as the cast cuts towards zero.
long long minor(double lira)
{
    return static_cast<long long>(lira * 100 + 0.5);
}

namespace {

// Picked by product number modulo 6, both for the product and for the name repeated on its sale
// lines, so the two agree.
const char *const kBrands[] = { "ÜLKER", "ETİ", "PINAR", "SEK", "TORKU", "KOSKA" };

} // namespace

std::vector<std::string> saleLineColumns()
{
    return { "id",         "sale_id",          "product_id", "product_name",   "quantity",
             "unit_price", "unit_price_minor", "subtotal",   "subtotal_minor", "created_at" };
}

std::vector<std::string> ledgerColumns()
{
    return { "id",
             "type",
             "customer_id",
             "amount",
             "amount_minor",
             "paid_amount",
             "paid_amount_minor",
             "debt_amount",
             "debt_amount_minor",
             "reference_id",
             "description",
             "payment_method",
             "created_at",
             "device_id",
             "is_synced" };
}

void fillShop(SQLite::Database &db, const WorkloadSize &size)
{
    // The trigger drops belong to the transaction as well, so an exception before the commit
    // brings the triggers back along with undoing the rows.
    SQLite::Transaction transaction(db);
    DatabaseTriggers::dropTriggers(db);
    for (const std::string_view name : ProductSearchIndex::kTriggerNames)
        db.exec("DROP TRIGGER IF EXISTS " + std::string(name));

    BulkInsert products(db,
                        "products",
                        { "id",
                          "name",
                          "description",
                          "price",
                          "price_minor",
                          "purchase_price",
                          "purchase_price_minor",
                          "quantity",
                          "min_stock",
                          "brand",
                          "unit",
                          "shelf_code",
                          "category",
                          "sku",
                          "vat",
                          "is_active",
                          "created_at",
                          "updated_at",
                          "is_synced" });
    // Indexed by product number, so the sales loop can look up ids and prices without querying the
    // database.
    std::vector<std::string> productIds;
    std::vector<double> prices;
    for (long long i = 0; i < size.products; ++i) {
        char barcode[16];
        // Thirteen digits, starting at 8691000000000; with the terminator they fit the buffer.
        std::snprintf(barcode, sizeof barcode, "869%010lld", 1000000000LL + i);
        // From 5.00 to 503.75 in steps of 1.25, which a double holds exactly, so line sums carry
        // no rounding error.
        const double price = 5.0 + double(i % 400) * 1.25;
        const std::string name = std::string(kBrands[i % 6]) + " ÜRÜN " + std::to_string(i);
        // The values go by position against the column list above, so a column added there needs
        // its value at the same place here.
        products.insert({ barcode,
                          name,
                          "Günlük raf ürünü, " + std::to_string(i % 97) + " gr",
                          price,
                          minor(price),
                          price * 0.7,
                          minor(price * 0.7),
                          (long long)(i % 250),
                          5LL,
                          kBrands[i % 6],
                          "adet",
                          "R" + std::to_string(i % 40),
                          kProductCategories[i % 5],
                          "SKU-" + std::to_string(i),
                          20LL,
                          1LL,
                          timeAt(i),
                          timeAt(i),
                          1LL });
        productIds.emplace_back(barcode);
        prices.push_back(price);
    }

    BulkInsert customers(db,
                         "customers",
                         { "id",
                           "name",
                           "normalized_name",
                           "email",
                           "normalized_email",
                           "phone",
                           "address",
                           "balance",
                           "status",
                           "is_active",
                           "created_at",
                           "updated_at",
                           "is_synced" });
    // Cash sales go to the walk-in customer, as the till books them.
    db.exec("INSERT OR IGNORE INTO customers (id, name, created_at, updated_at) VALUES ('', "
            "'Peşin Müşteri', '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000')");
    std::vector<std::string> customerIds;
    // Balances go in as zero and stay so during the load; the reconciliation at the end derives
    // them from the ledger.
    for (long long i = 0; i < size.customers; ++i) {
        const std::string id = uuidLike('c', i);
        const std::string name = "MÜŞTERİ " + std::to_string(i);
        const std::string mail = "musteri" + std::to_string(i) + "@ornek.com.tr";
        customers.insert({ id,
                           name,
                           "musteri " + std::to_string(i),
                           mail,
                           mail,
                           "0532" + std::to_string(1000000 + i),
                           "Atatürk Cad. No " + std::to_string(i),
                           0.0,
                           "active",
                           1LL,
                           timeAt(i),
                           timeAt(i),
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
                       "notes",
                       "created_at",
                       "updated_at",
                       "idempotency_key",
                       "is_synced" });
    BulkInsert lines(db, "sale_items", saleLineColumns());
    BulkInsert ledger(db, "financial_transactions", ledgerColumns());
    // One counter serves debts and payments: sale 0 uses numbers 0 and 1, sale 1 uses 2.
    long long ledgerRows = 0;
    for (long long i = 0; i < size.sales; ++i) {
        const std::string id = uuidLike('s', i);
        const std::string when = timeAt(i * 3);
        // The total is summed ahead so that the sale can be inserted before its lines. Sale 1 with
        // three lines takes products 7, 20 and 33 in quantities 2, 3 and 1: 27.50 + 90.00 + 46.25
        // = 163.75. Sales need at least one product, since the product number is taken modulo
        // their count.
        double total = 0;
        for (int l = 0; l < size.linesPerSale; ++l) {
            const std::size_t p = std::size_t((i * 7 + l * 13) % size.products);
            const double quantity = double(1 + (i + l) % 3);
            total += prices[p] * quantity;
        }
        // Two sales in five go on a customer's account, half of them paid later.
        const bool onAccount = size.customers > 0 && i % 5 < 2;
        // With 10,000 customers the customer number keeps the sale's last digit, so only customers
        // ending in 0, 1, 5 or 6 have account sales, and of those only 0 and 6 ever get a payment.
        const std::string customer = onAccount ? customerIds[std::size_t(i % size.customers)] : "";
        const double paid = onAccount ? 0.0 : total;
        sales.insert({ id,
                       customer,
                       "F" + std::to_string(100000 + i),
                       total,
                       minor(total),
                       paid,
                       minor(paid),
                       onAccount ? "veresiye" : "cash",
                       "completed",
                       Value(),
                       when,
                       when,
                       "idem-" + id,
                       1LL });
        // Product and quantity must be computed exactly as in the summing loop above, or the lines
        // no longer add up to the sale's total.
        for (int l = 0; l < size.linesPerSale; ++l) {
            const std::size_t p = std::size_t((i * 7 + l * 13) % size.products);
            const double quantity = double(1 + (i + l) % 3);
            const double subtotal = prices[p] * quantity;
            lines.insert({ id + "-" + std::to_string(l),
                           id,
                           productIds[p],
                           std::string(kBrands[p % 6]) + " ÜRÜN " + std::to_string(p),
                           quantity,
                           prices[p],
                           minor(prices[p]),
                           subtotal,
                           minor(subtotal),
                           when });
        }
        if (!onAccount)
            continue;
        // The whole total is booked as debt, with nothing paid, and reference_id ties the row to
        // its sale.
        ledger.insert({ uuidLike('d', ledgerRows++),
                        "sale",
                        customer,
                        total,
                        minor(total),
                        0.0,
                        0LL,
                        total,
                        minor(total),
                        id,
                        "Satış F" + std::to_string(100000 + i),
                        "veresiye",
                        when,
                        "bench-device",
                        1LL });
        // The payment covers half the total and is dated a minute after the sale. Sale 0 totals
        // 160.00, so 80.00 is paid and 80.00 stays owed.
        if (i % 2 == 0) {
            const double payment = total / 2;
            ledger.insert({ uuidLike('p', ledgerRows++),
                            "payment",
                            customer,
                            payment,
                            minor(payment),
                            payment,
                            minor(payment),
                            0.0,
                            0LL,
                            id,
                            "Tahsilat",
                            "cash",
                            timeAt(i * 3 + 1),
                            "bench-device",
                            1LL });
        }
    }

    // Created only after the last row, so the triggers do not fire for the load.
    DatabaseTriggers::createTriggers(db);
    // Not every schema version has the search table; without it there is no index to rebuild.
    if (db.tableExists("product_search_fts"))
        ProductSearchIndex::ensure(db);
    transaction.commit();
    OpeningRepairs::reconcileAllCustomerBalances(db);
    // Moves the log's content into the main file, the only one cachedFile keeps.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// An existing file is returned without looking inside, so the name has to stand for the content.
// `build` must have closed the file when it returns, because the side files are then deleted and
// the file renamed.
QString cachedFile(const QString &name, void (*build)(const QString &path))
{
    QString folder = qEnvironmentVariable("KORVANE_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("korvane-bench-cache"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    // Written under another name and renamed, so an interrupted run leaves no half file.
    const QString partial = path + QStringLiteral(".partial");
    // Clears what an interrupted run left, including its log, which must not meet a new database
    // of the same name.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(partial + QLatin1String(suffix));
    build(partial);
    for (const char *suffix : { "-wal", "-shm" })
        QFile::remove(partial + QLatin1String(suffix));
    // QFile::rename does not replace an existing file, so this also throws if another run stored
    // the file in the meantime.
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot store the benchmark file " + path.toStdString());
    return path;
}

QString largeShopFile()
{
    // Renamed whenever the generator changes what it writes, so an old cached file is not reused.
    return cachedFile(QStringLiteral("legacy_v63_large_g1.db"), [](const QString &path) {
        // Local to the lambda, so the connection is closed before cachedFile renames the file.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        DatabaseOpening::onCreate(db);
        // Written after onCreate, so this version stands whatever onCreate sets.
        db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
        fillShop(db, kLargeShop);
    });
}

// Opens no transaction, so unless the caller holds one each row is committed separately. The
// prefix must be new to the ledger for the ids to stay unique.
void addAccountHistory(SQLite::Database &db,
                       const std::string &customerId,
                       const std::string &idPrefix,
                       int rows)
{
    SQLite::Statement ledger(db,
                             "INSERT INTO financial_transactions (id, type, customer_id, amount,"
                             " paid_amount, debt_amount, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        // Rows 0 and 1 are debts, row 2 a collection, and so on in threes.
        const bool isDebt = i % 3 != 2;
        const double x = 10.0 + i % 17;
        char when[32];
        // The month advances every 200 rows, so `rows` must not exceed 2,400. Days stay within 28,
        // valid in any month, and repeat within a month, so rows are not in date order. Row 200 is
        // dated 2024-02-05T10:20.
        std::snprintf(when,
                      sizeof when,
                      "2024-%02d-%02dT10:%02d:00.000",
                      1 + i / 200,
                      1 + i % 28,
                      i % 60);
        ledger.bind(1, idPrefix + std::to_string(i));
        ledger.bind(2, isDebt ? "manual_debt" : "collection");
        ledger.bind(3, customerId);
        ledger.bind(4, x);
        // The amount appears again as either paid or debt, with zero in the other column: row 2
        // has 12 paid and no debt.
        ledger.bind(5, isDebt ? 0.0 : x);
        ledger.bind(6, isDebt ? x : 0.0);
        ledger.bind(7, when);
        ledger.exec();
        ledger.reset();
    }
}

} // namespace korvane::bench
