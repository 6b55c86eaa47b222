// The Core Next repositories of the customer, product and sales screens against the bare SQL
// that returns the same rows, on a generated shop of the large legacy shop's size (10,000
// customers, 75,000 ledger entries, 20,000 products, 125,000 sales with 375,000 lines):
//   BM_CustomersPage: one customers screen page of 50 with the debt dates, a search and the
//     debt filter, oldest debt first;
//   BM_ProductsPage: one catalogue page of 150 in a category;
//   BM_SalesHistoryPage: one sales history page of 25 with its lines and payments.
// Each baseline prepares its statements once and steps every row, reading every column; the
// sales page's fair baseline also builds the legacy sales and line maps the page must give.

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace korvane {
namespace {

using namespace core_next;

// Fills one shop file with generated rows and times reading a single screen page from it, through
// a repository and through plain SQL. The file is built on the first call of shop() and then
// shared by all the benchmarks, which is possible because they only read. The values are computed
// from the row index, so each program run gets the same data. Each benchmark calls shop() before
// its timed loop, which keeps the slow build out of the figures. Filters, limits and offsets are
// written out in both halves of a pair and must be changed together.
constexpr int kCustomers = 10'000;
constexpr int kLedger = 75'000;
constexpr int kProducts = 20'000;
constexpr int kSales = 125'000;
constexpr int kLinesPerSale = 3;
constexpr long long kStart = 1735689600000LL; // 2025-01-01

const char *const kNames[] = { "AYŞE", "MEHMET", "FATMA", "ALİ", "ZEYNEP", "MUSTAFA", "EMİNE", "HÜSEYİN" };
const char *const kCategories[] = { "İÇECEK", "SÜT", "FIRIN", "TEMİZLİK", "ATIŞTIRMALIK", "MANAV" };

struct Shop
{
    // Declared before the database so the directory exists when the file is opened and is removed
    // only after the pointer to the database has been released.
    QTemporaryDir dir;
    std::shared_ptr<CoreAppDatabase> database;

    Shop()
        : database(CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db"))))
    {
        SQLite::Database &db = database->targetDb();
        // Everything is inserted in one transaction; with some 730,000 rows, a commit for each
        // would make the setup very slow.
        SQLite::Transaction tx(db);
        for (const char *category : kCategories) {
            SQLite::Statement c(db, "INSERT INTO categories (id, name, updated_at) VALUES (?, ?, 1)");
            // The category's name doubles as its id. The product filter compares the same text
            // with both, so either side of its OR can match.
            c.bind(1, category);
            c.bind(2, category);
            c.exec();
        }
        SQLite::Statement customer(db, "INSERT INTO customers (id, name, phone, balance_cents, "
                                       "updated_at) VALUES (?, ?, ?, ?, 1)");
        for (int i = 0; i < kCustomers; ++i) {
            customer.bind(1, "c" + std::to_string(i));
            customer.bind(2, std::string(kNames[i % 8]) + " " + std::to_string(i));
            customer.bind(3, "0532" + std::to_string(1000000 + i));
            // One third of the customers owe, one third stand at zero and one third are in credit:
            // c3 gets -111, c1 gets 0 and c2 gets 22. c0 falls in the owing third but computes to
            // 0, so the debt filter leaves it out.
            customer.bind(4, (i % 3 == 0) ? -(i * 37 % 500000) : (i % 3 == 1 ? 0 : i * 11 % 90000));
            customer.exec();
            customer.reset();
        }
        SQLite::Statement ledger(db, "INSERT INTO ledger_entries (id, customer_id, entry_type, "
                                     "amount_cents, balance_after_cents, description, created_at) "
                                     "VALUES (?, ?, ?, ?, 0, '', ?)");
        for (int i = 0; i < kLedger; ++i) {
            ledger.bind(1, "le" + std::to_string(i));
            // 7 and 10,000 share no factor, so 10,000 consecutive entries reach each customer
            // once. The 75,000 entries thus give each customer 7, and 5,000 of them an eighth. A
            // multiplier sharing a factor would leave customers without any.
            ledger.bind(2, "c" + std::to_string(i * 7 % kCustomers));
            ledger.bind(3, i % 4 == 0 ? "creditCollection" : "debitSale");
            ledger.bind(4, 1000 + i % 9000);
            // Entries are one minute apart. The LL matters: in plain int the product would
            // overflow from entry 35,792 on.
            ledger.bind(5, static_cast<int64_t>(kStart + i * 60000LL));
            ledger.exec();
            ledger.reset();
        }
        SQLite::Statement product(db, "INSERT INTO products (id, barcode, name, category_id, "
                                      "price_cents, cost_price_cents, stock_quantity, updated_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
        for (int i = 0; i < kProducts; ++i) {
            const std::string id = "869" + std::to_string(1000000 + i);
            product.bind(1, id);
            product.bind(2, id);
            product.bind(3, "ÜRÜN " + std::to_string(i));
            // Every sixth product falls in the same category. SÜT has index 1 and gets 3,334
            // products, well beyond the 450 that the measured page with its offset needs.
            product.bind(4, kCategories[i % 6]);
            product.bind(5, 100 + i % 20000);
            product.bind(6, 50 + i % 10000);
            product.bind(7, double(i % 40));
            product.exec();
            product.reset();
        }
        SQLite::Statement sale(db, "INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, "
                                   "total_cents, paid_cents, status, created_at) VALUES (?, ?, ?, "
                                   "3750, 3750, 3750, 'COMPLETED', ?)");
        SQLite::Statement line(db, "INSERT INTO sale_items (id, sale_id, product_id, barcode, "
                                   "product_name, unit_price_cents, quantity, vat_rate, total_cents) "
                                   "VALUES (?, ?, ?, ?, 'ÜRÜN', 1250, 1, 20, 1250)");
        SQLite::Statement payment(db, "INSERT INTO sale_payments (id, sale_id, payment_type, "
                                      "amount_cents, created_at) VALUES (?, ?, 'cash', 3750, ?)");
        for (int i = 0; i < kSales; ++i) {
            const std::string id = "s" + std::to_string(i);
            // Sales are four minutes apart, which gives each its own created_at and a definite
            // newest-first order. It also makes the receipt number below unique. As above, the LL
            // keeps the product from overflowing int.
            const int64_t at = kStart + i * 240000LL;
            sale.bind(1, id);
            sale.bind(2, "RCP-" + std::to_string(at));
            // One sale in five names a customer, 25,000 in all. The others bind NULL explicitly,
            // since the id from an earlier row would otherwise stay bound.
            if (i % 5 == 0)
                sale.bind(3, "c" + std::to_string(i % kCustomers));
            else
                sale.bind(3);
            sale.bind(4, at);
            sale.exec();
            sale.reset();
            for (int l = 0; l < kLinesPerSale; ++l) {
                // The three lines of a sale get neighbouring products, so none repeats within a
                // sale: s0 has products 0, 1 and 2, s1 has 3, 4 and 5. Three lines at 1250 make
                // the 3750 in the sale and payment rows.
                const std::string productId = "869" + std::to_string(1000000 + (i * 3 + l) % kProducts);
                line.bind(1, id + "-" + std::to_string(l));
                line.bind(2, id);
                line.bind(3, productId);
                line.bind(4, productId);
                line.exec();
                line.reset();
            }
            payment.bind(1, id + "-p");
            payment.bind(2, id);
            payment.bind(3, at);
            payment.exec();
            payment.reset();
        }
        tx.commit();
        // Gathers statistics for SQLite's query planner, which can affect the chosen plans. It
        // runs after the rows are in, so it describes the filled tables; the repositories and the
        // baselines then work with the same statistics.
        db.exec("ANALYZE");
    }
};

// A function-local static is built at first use and kept until the program exits. Callers get a
// reference to the shared shop, so a benchmark that wrote to it would change what later ones
// measure.
Shop &shop()
{
    static Shop instance;
    return instance;
}

// Steps every row, reading every column as the repositories' row maps do.
long long benchStepAll(SQLite::Statement &statement)
{
    // A running sum and not a count of cells: text adds its length in bytes, other values add
    // themselves as integers, and NULL adds 0. Its purpose is to give the caller a result that
    // depends on the reads, so they cannot be optimized away.
    long long cells = 0;
    while (statement.executeStep()) {
        for (int c = 0; c < statement.getColumnCount(); ++c) {
            const SQLite::Column column = statement.getColumn(c);
            if (column.isText())
                cells += static_cast<long long>(column.getString().size());
            else
                cells += column.getInt64();
        }
    }
    statement.reset();
    return cells;
}

void BM_CustomersPage(benchmark::State &state)
{
    CoreNextCustomerRepository repo(shop().database);
    for (auto _ : state) {
        // Matches the debtors whose name contains AYŞE. That is every 24th customer from c24 on,
        // 416 in all, so the page of 50 is always full and the ordering has more rows than the
        // limit to work on.
        const auto page = repo.findFiltered(CustomerBalanceFilter::debt, 50, 0, QStringLiteral("ayşe"),
                                            CustomerSortOption::oldestDebt);
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_CustomersPage)->Unit(benchmark::kMicrosecond);

void BM_CustomersPage_Baseline(benchmark::State &state)
{
    const char *debt = "REPLACE(UPPER(le.entry_type), '_', '') IN ('DEBITSALE', 'DEBT', "
                       "'MANUALDEBT', 'SALE', 'DEBITADJUSTMENT')";
    // Folds Turkish letters to plain ones for the comparison. SQLite's built-in LOWER changes only
    // ASCII letters, so the others are replaced first: "AYŞE 24" becomes "AYsE 24" and then "ayse
    // 24", which the pattern %ayse% matches.
    const std::string folded = "LOWER(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE("
                               "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(c.name, ''), 'İ', "
                               "'i'), 'I', 'i'), 'ı', 'i'), 'Ş', 's'), 'ş', 's'), 'Ç', 'c'), 'ç', "
                               "'c'), 'Ğ', 'g'), 'ğ', 'g'), 'Ü', 'u'), 'ü', 'u'), 'Ö', 'o'), 'ö', 'o'))";
    SQLite::Statement page(
            shop().database->targetDb(),
            std::string("SELECT c.*, (SELECT MIN(le.created_at) FROM ledger_entries le WHERE "
                        "le.customer_id = c.id AND ") + debt
                    + ") AS oldest_debt_date, (SELECT MAX(le.created_at) FROM ledger_entries le "
                      "WHERE le.customer_id = c.id AND " + debt
                    + ") AS latest_debt_date FROM customers c WHERE c.is_deleted = 0 AND "
                      "c.is_active = 1 AND (" + folded
                    + " LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\' OR (? != '' AND c.phone "
                      "LIKE ? ESCAPE '\\')) AND c.balance_cents < 0 ORDER BY oldest_debt_date ASC "
                      "NULLS LAST LIMIT 50 OFFSET 0");
    for (auto _ : state) {
        // The name is compared in folded form, so its pattern is folded too, while the phone is
        // compared with the text as typed. The search holds no digits, so the third value is empty
        // and its test is false; without that guard the pattern %% would match any phone that is
        // not NULL.
        page.bind(1, "%ayse%");
        page.bind(2, "%ayşe%");
        page.bind(3, "");
        page.bind(4, "%%");
        benchmark::DoNotOptimize(benchStepAll(page));
    }
}
BENCHMARK(BM_CustomersPage_Baseline)->Unit(benchmark::kMicrosecond);

void BM_ProductsPage(benchmark::State &state)
{
    CoreNextProductRepository repo(shop().database);
    for (auto _ : state) {
        // Limit 150 at offset 300 reads a page from further down the list. The baseline has both
        // numbers in its SQL text.
        const auto page = repo.findFiltered(QStringLiteral("SÜT"), 150, 300, std::nullopt,
                                            std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_ProductsPage)->Unit(benchmark::kMicrosecond);

void BM_ProductsPage_Baseline(benchmark::State &state)
{
    SQLite::Statement page(shop().database->targetDb(),
                           "SELECT p.*, c.name as category_name FROM products p LEFT JOIN "
                           "categories c ON p.category_id = c.id WHERE p.is_deleted = 0 AND "
                           "p.is_active = 1 AND (p.category_id = ? OR c.name = ?) ORDER BY p.name "
                           "COLLATE NOCASE ASC LIMIT 150 OFFSET 300");
    for (auto _ : state) {
        page.bind(1, "SÜT");
        page.bind(2, "SÜT");
        benchmark::DoNotOptimize(benchStepAll(page));
    }
}
BENCHMARK(BM_ProductsPage_Baseline)->Unit(benchmark::kMicrosecond);

void BM_SalesHistoryPage(benchmark::State &state)
{
    CoreNextSaleRepository repo(shop().database);
    for (auto _ : state) {
        const auto page = repo.findFiltered(25, 0, std::nullopt, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_SalesHistoryPage)->Unit(benchmark::kMicrosecond);

void BM_SalesHistoryPage_Baseline(benchmark::State &state)
{
    SQLite::Database &db = shop().database->targetDb();
    SQLite::Statement sales(db, "SELECT * FROM sales ORDER BY created_at DESC LIMIT 25 OFFSET 0");
    std::string marks;
    // Builds one placeholder for each sale of the page, "?,?,?" and so on up to 25. The count must
    // equal the LIMIT of the sales query, as the loop below binds one mark for each id it has
    // read.
    for (int i = 0; i < 25; ++i)
        marks += i ? ",?" : "?";
    SQLite::Statement lines(db, "SELECT si.*, p.sale_type, p.unit FROM sale_items si LEFT JOIN "
                                "products p ON p.id = si.product_id WHERE si.sale_id IN (" + marks + ")");
    SQLite::Statement payments(db, "SELECT * FROM sale_payments WHERE sale_id IN (" + marks + ")");
    for (auto _ : state) {
        std::vector<std::string> ids;
        long long cells = 0;
        while (sales.executeStep()) {
            ids.push_back(sales.getColumn("id").getString());
            for (int c = 0; c < sales.getColumnCount(); ++c)
                cells += sales.getColumn(c).isText() ? 1 : sales.getColumn(c).getInt64();
        }
        sales.reset();
        // Bind positions start at 1 while the ids are indexed from 0. The shop has more than 25
        // sales, so every mark gets a new value in each run and none keeps an old id.
        for (size_t i = 0; i < ids.size(); ++i) {
            lines.bind(int(i) + 1, ids[i]);
            payments.bind(int(i) + 1, ids[i]);
        }
        cells += benchStepAll(lines) + benchStepAll(payments);
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_SalesHistoryPage_Baseline)->Unit(benchmark::kMicrosecond);

// The floor of what the page must give: the same three reads, with only the columns the legacy
// sale and its line maps are made of, each sale and line built by hand (every product of the
// shop is sold by the piece).
void BM_SalesHistoryPage_MappedBaseline(benchmark::State &state)
{
    SQLite::Database &db = shop().database->targetDb();
    SQLite::Statement sales(db, "SELECT id, customer_id, total_cents, paid_cents, discount_cents, "
                                "status, created_at, idempotency_key FROM sales ORDER BY "
                                "created_at DESC LIMIT 25 OFFSET 0");
    std::string marks;
    for (int i = 0; i < 25; ++i)
        marks += i ? ",?" : "?";
    SQLite::Statement lines(db, "SELECT si.id, si.sale_id, si.product_id, si.barcode, "
                                "si.product_name, si.unit_price_cents, si.quantity, "
                                "si.total_cents, si.discount_cents, si.vat_rate, p.sale_type, "
                                "p.unit FROM sale_items si LEFT JOIN products p ON p.id = "
                                "si.product_id WHERE si.sale_id IN (" + marks + ")");
    SQLite::Statement payments(db, "SELECT sale_id, payment_type FROM sale_payments WHERE sale_id "
                                   "IN (" + marks + ")");
    // Passes the byte length along, so the text is converted without searching for its end. NULL
    // becomes a null QString, as for a sale without a customer.
    const auto text = [](const SQLite::Column &column) {
        return column.isNull() ? QString() : QString::fromUtf8(column.getText(), column.getBytes());
    };
    for (auto _ : state) {
        QList<SaleEntity> page;
        QHash<QString, qsizetype> at;
        while (sales.executeStep()) {
            SaleEntity sale;
            sale.id = text(sales.getColumn(0));
            sale.customerId = text(sales.getColumn(1));
            sale.totalAmount = double(sales.getColumn(2).getInt64()) / 100.0;
            sale.paidAmount = double(sales.getColumn(3).getInt64()) / 100.0;
            sale.discountAmount = double(sales.getColumn(4).getInt64()) / 100.0;
            sale.status = text(sales.getColumn(5)).toLower();
            sale.createdAt = QDateTime::fromMSecsSinceEpoch(sales.getColumn(6).getInt64());
            if (!sales.getColumn(7).isNull())
                sale.idempotencyKey = text(sales.getColumn(7));
            // Notes the place the sale is about to take, so it must run before the append:
            // page.size() is still the index of the new element, and the move on the next line
            // takes the id out of sale.
            at.insert(sale.id, page.size());
            page << std::move(sale);
        }
        sales.reset();
        for (qsizetype i = 0; i < page.size(); ++i) {
            lines.bind(int(i) + 1, page[i].id.toStdString());
            payments.bind(int(i) + 1, page[i].id.toStdString());
        }
        // The line query has no ORDER BY, so lines of different sales may come mixed. Each is put
        // with its sale through the index in at; every sale_id found was bound from that same
        // page.
        while (lines.executeStep()) {
            const QString saleId = text(lines.getColumn(1));
            Json line = Json::object();
            line["id"] = lines.getColumn(0).getString();
            line["sale_id"] = saleId;
            line["product_id"] = lines.getColumn(2).getString();
            line["barcode"] = lines.getColumn(3).getString();
            line["product_name"] = lines.getColumn(4).getString();
            // Cents become decimal amounts as the legacy maps hold them: 1250 is written as 12.5.
            line["unit_price"] = double(lines.getColumn(5).getInt64()) / 100.0;
            line["quantity"] = lines.getColumn(6).getDouble();
            line["subtotal"] = double(lines.getColumn(7).getInt64()) / 100.0;
            line["discount_amount"] = double(lines.getColumn(8).getInt64()) / 100.0;
            line["vat_rate"] = lines.getColumn(9).getInt64();
            line["is_weighed"] = false;
            line["unit"] = "adet";
            page[at.value(saleId)].items << std::move(line);
        }
        lines.reset();
        // Starts with a zero for each sale and counts its payments by the same index as page.
        QList<int> paid(page.size());
        while (payments.executeStep()) {
            const qsizetype sale = at.value(text(payments.getColumn(0)));
            // The first payment seen gives the method, and the pass below replaces it with "mixed"
            // when there are two or more. Row order therefore does not affect the result: a lone
            // cash payment stays "cash", while cash plus another ends as "mixed" whichever came
            // first. The generated sales have one payment each.
            if (paid[sale]++ == 0)
                page[sale].paymentMethod = text(payments.getColumn(1));
        }
        payments.reset();
        for (qsizetype i = 0; i < page.size(); ++i) {
            if (paid[i] >= 2)
                page[i].paymentMethod = QStringLiteral("mixed");
        }
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_SalesHistoryPage_MappedBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
