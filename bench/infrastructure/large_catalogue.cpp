/*
 * Writes a large made-up shop into a database and returns the path of its cached file. The
 * callback passed to cachedFile opens the database and has it filled: products first, then sales
 * and orders whose lines point at product ids, then the search index and the planner's statistics.
 * One random generator with a fixed seed feeds these steps in turn, so an added or removed draw
 * changes the rows written after it. Ids are computed from a product's number alone, which lets
 * the line inserts name a product without looking it up.
 */
#include "large_catalogue.h"

#include "legacy_workload.h"

#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QElapsedTimer>

#include <cstdio>
#include <random>

namespace korvane::bench {

// Pads the number to ten digits behind 869, so 42 becomes 8690000000042. Product rows and the
// lines that refer to them both take their ids from here and so stay in step.
std::string largeCatalogueId(int i)
{
    // Thirteen digits and the closing null take 14 of the 16 bytes.
    char id[16];
    std::snprintf(id, sizeof id, "869%010d", i);
    return id;
}

namespace {

constexpr int kSales = 250'000;
constexpr int kLinesPerSale = 4;
constexpr int kOrders = 20'000;
constexpr int kLinesPerOrder = 3;

// 30 nouns, 20 brands and 10 sizes give 6,000 combinations, far fewer than the products, so the
// generator appends a number to tell more of them apart.
const char *const kNouns[]
        = { "Çikolata",   "Süt",     "Peynir",   "Şeker",   "Çay",          "Kahve",
            "Ekmek",      "Makarna", "Pirinç",   "Un",      "Ayçiçek Yağı", "Zeytin",
            "Bisküvi",    "Gofret",  "Deterjan", "Şampuan", "Sabun",        "Kağıt Havlu",
            "Meyve Suyu", "Gazoz",   "Yoğurt",   "Ayran",   "Tereyağı",     "Bal",
            "Reçel",      "Salça",   "Mercimek", "Nohut",   "Bulgur",       "Lokum" };
const char *const kBrands[] = { "Pınar", "Ülker", "Eti",   "Torku", "Sütaş", "Doğuş",  "Çaykur",
                                "Tat",   "Tamek", "Dimes", "Uno",   "Filiz", "Yudum",  "Komili",
                                "Tukaş", "Şölen", "Öncü",  "İçim",  "Dost",  "Kızılay" };
const char *const kSizes[] = { "250 g", "500 g",     "1 kg",      "1 L",         "2 L",
                               "Light", "Büyük Boy", "Küçük Boy", "Aile Paketi", "6'lı" };
constexpr int kCategories = 40;

// The number wraps at kCategories and counts from 1: products 0 and 40 are both in "Reyon 1",
// product 39 is in "Reyon 40".
std::string largeCatalogueCategory(int i)
{
    return "Reyon " + std::to_string(i % kCategories + 1);
}

void generateLargeCatalogue(SQLite::Database &db)
{
    // The fixed seed makes repeated runs draw the same sequence.
    std::mt19937 random(42);
    // Indexing the whole catalogue once at the end is faster than a trigger per row.
    for (const char *trigger :
         { "products_search_fts_ai", "products_search_fts_ad", "products_search_fts_au" })
        db.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
    // One transaction around all the inserts spares a commit per row. The statements live in inner
    // blocks, so they are finalized before the COMMIT.
    db.exec("BEGIN");
    {
        SQLite::Statement insert(db,
                                 "INSERT INTO products (id, name, description, price, "
                                 "price_minor, quantity, min_stock, brand, category, "
                                 "shelf_code, is_active, created_at, updated_at) VALUES "
                                 "(?, ?, ?, ?, ?, ?, 5, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < kLargeCatalogueProducts; ++i) {
            const std::string brand = kBrands[random() % std::size(kBrands)];
            const std::string name = brand + " " + kNouns[random() % std::size(kNouns)] + " "
                    + kSizes[random() % std::size(kSizes)] + " " + std::to_string(i % 997);
            // Draws 100 to 50099 hundredths, that is 1.00 to 500.99.
            const double price = double(random() % 50000 + 100) / 100.0;
            insert.bind(1, largeCatalogueId(i));
            insert.bind(2, name);
            insert.bind(3, "Günlük ürün");
            insert.bind(4, price);
            // Rounded rather than truncated, because a product such as 1.15 * 100 comes out just
            // below 115 in floating point.
            insert.bind(5, int64_t(std::llround(price * 100)));
            insert.bind(6, int(random() % 200));
            insert.bind(7, brand);
            insert.bind(8, largeCatalogueCategory(i));
            // 120 is a multiple of the 40 categories, so a shelf code belongs to a single
            // category: R-0, R-40 and R-80 all fall in "Reyon 1".
            insert.bind(9, "R-" + std::to_string(i % 120));
            insert.bind(10, random() % 50 == 0 ? 0 : 1);
            insert.bind(11, kLargeCatalogueNow);
            insert.bind(12, kLargeCatalogueNow);
            insert.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            insert.reset();
        }
        // One code kept in its 12-digit form, which scanners read with a leading zero.
        db.exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
                "VALUES ('869000012345', 'Tat Salça 830 g', 39.9, 20, 'n', 'n')");
    }
    // Sales lean toward a few popular products, as real ones do.
    const auto popularProduct = [&] {
        // Cubing pulls the draws toward low numbers: 0.5 gives product 12,500, so about half of
        // all lines fall on the first eighth of the catalogue. The draw stays below 1, which keeps
        // the index inside the catalogue. A product may turn up twice in one sale.
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        return int(kLargeCatalogueProducts * u * u * u);
    };
    {
        // The fixed total of 10 is the sum of four line subtotals of 2.5, so it depends on
        // kLinesPerSale.
        SQLite::Statement sale(db,
                               "INSERT INTO sales (id, total_amount, status, created_at, "
                               "updated_at) VALUES (?, 10, ?, ?, ?)");
        SQLite::Statement line(db,
                               "INSERT INTO sale_items (id, sale_id, product_id, quantity, "
                               "unit_price, subtotal, created_at) VALUES (?, ?, ?, ?, 2.5, "
                               "2.5, ?)");
        for (int s = 0; s < kSales; ++s) {
            const std::string saleId = "sale-" + std::to_string(s);
            sale.bind(1, saleId);
            sale.bind(2, random() % 20 == 0 ? "cancelled" : "completed");
            sale.bind(3, kLargeCatalogueNow);
            sale.bind(4, kLargeCatalogueNow);
            sale.exec();
            sale.reset();
            for (int l = 0; l < kLinesPerSale; ++l) {
                line.bind(1, saleId + "-" + std::to_string(l));
                line.bind(2, saleId);
                line.bind(3, largeCatalogueId(popularProduct()));
                line.bind(4, double(random() % 5 + 1));
                line.bind(5, kLargeCatalogueNow);
                line.exec();
                line.reset();
            }
        }
    }
    {
        const char *const statuses[]
                = { "created", "preparing", "ready", "delivered", "cancelled" };
        SQLite::Statement order(db,
                                "INSERT INTO orders (id, order_number, status, is_deleted, "
                                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)");
        SQLite::Statement line(db,
                               "INSERT INTO order_items (id, order_id, product_id, quantity, "
                               "unit_price, created_at) VALUES (?, ?, ?, ?, 2.5, ?)");
        for (int o = 0; o < kOrders; ++o) {
            const std::string orderId = "order-" + std::to_string(o);
            order.bind(1, orderId);
            order.bind(2, "SP-" + std::to_string(o));
            // The five statuses are equally likely, about 4,000 orders each, and roughly one order
            // in thirty is marked deleted whatever its status.
            order.bind(3, statuses[random() % std::size(statuses)]);
            order.bind(4, random() % 30 == 0 ? 1 : 0);
            order.bind(5, kLargeCatalogueNow);
            order.bind(6, kLargeCatalogueNow);
            order.exec();
            order.reset();
            for (int l = 0; l < kLinesPerOrder; ++l) {
                line.bind(1, orderId + "-" + std::to_string(l));
                line.bind(2, orderId);
                line.bind(3, largeCatalogueId(popularProduct()));
                line.bind(4, double(random() % 3 + 1));
                line.bind(5, kLargeCatalogueNow);
                line.exec();
                line.reset();
            }
        }
    }
    db.exec("COMMIT");
    // Runs after the commit, when all products are in place. A false result is reported but does
    // not stop the generation, and the file is then left without the index.
    if (!ProductSearchIndex::ensure(db))
        std::fprintf(stderr, "no full-text index: text search runs on LIKE\n");
    // Gathers the statistics the query planner chooses indexes by. It comes last so that they
    // describe the full tables.
    db.exec("ANALYZE");
}

} // namespace

QString largeCatalogueFile()
{
    // Renamed whenever the generator changes what it writes, so an old cached file is not reused.
    return cachedFile(QStringLiteral("catalogue_100k_g1.db"), [](const QString &path) {
        LegacyDatabase database(path);
        QElapsedTimer timer;
        timer.start();
        generateLargeCatalogue(database.getDatabase());
        // Moves the write-ahead log into the main file and empties it, so that the one .db file
        // holds all the rows.
        database.getDatabase().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        std::fprintf(stderr, "catalogue generated in %.1f s\n", timer.elapsed() / 1000.0);
    });
}

} // namespace korvane::bench
