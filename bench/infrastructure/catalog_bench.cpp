// Catalogue reads through the product repository against bare SQLite statements that return the
// same rows (read straight into products), on a generated catalogue of 100,000 products with
// 1,000,000 sale lines and 60,000 order lines. The catalogue is generated once per run into a
// temporary folder; before timing, each pair is checked to return the same products.

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace korvane {
namespace {

constexpr int kProducts = 100'000;
constexpr int kSales = 250'000;
constexpr int kLinesPerSale = 4;
constexpr int kOrders = 20'000;
constexpr int kLinesPerOrder = 3;
constexpr int kPage = 150;
const char *const kNow = "2026-12-15T05:26:48.040";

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

std::string productId(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "869%010d", i);
    return id;
}

std::string category(int i)
{
    return "Reyon " + std::to_string(i % kCategories + 1);
}

// One catalogue for the whole run.
struct Catalogue
{
    QTemporaryDir dir;
    LegacyDatabase database { dir.filePath(QStringLiteral("korvane_pos.db")) };
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteProductRepository> repository;

    Catalogue()
    {
        gateway = std::make_shared<DbGatewayImpl>(database);
        repository = std::make_unique<SqliteProductRepository>(gateway);
        QElapsedTimer timer;
        timer.start();
        generate(database.getDatabase());
        std::fprintf(stderr, "catalogue generated in %.1f s\n", timer.elapsed() / 1000.0);
    }

    static void generate(SQLite::Database &db)
    {
        std::mt19937 random(42);
        // Indexing the whole catalogue once at the end is faster than a trigger per row.
        for (const char *trigger :
             { "products_search_fts_ai", "products_search_fts_ad", "products_search_fts_au" })
            db.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        db.exec("BEGIN");
        {
            SQLite::Statement insert(db,
                                     "INSERT INTO products (id, name, description, price, "
                                     "price_minor, quantity, min_stock, brand, category, "
                                     "shelf_code, is_active, created_at, updated_at) VALUES "
                                     "(?, ?, ?, ?, ?, ?, 5, ?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < kProducts; ++i) {
                const std::string brand = kBrands[random() % std::size(kBrands)];
                const std::string name = brand + " " + kNouns[random() % std::size(kNouns)] + " "
                        + kSizes[random() % std::size(kSizes)] + " " + std::to_string(i % 997);
                const double price = double(random() % 50000 + 100) / 100.0;
                insert.bind(1, productId(i));
                insert.bind(2, name);
                insert.bind(3, "Günlük ürün");
                insert.bind(4, price);
                insert.bind(5, int64_t(std::llround(price * 100)));
                insert.bind(6, int(random() % 200));
                insert.bind(7, brand);
                insert.bind(8, category(i));
                insert.bind(9, "R-" + std::to_string(i % 120));
                insert.bind(10, random() % 50 == 0 ? 0 : 1);
                insert.bind(11, kNow);
                insert.bind(12, kNow);
                insert.exec();
                insert.reset();
            }
            // One code kept in its 12-digit form, which scanners read with a leading zero.
            db.exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
                    "VALUES ('869000012345', 'Tat Salça 830 g', 39.9, 20, 'n', 'n')");
        }
        // Sales lean toward a few popular products, as real ones do.
        const auto popularProduct = [&] {
            const double u = std::uniform_real_distribution<double>(0, 1)(random);
            return int(kProducts * u * u * u);
        };
        {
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
                sale.bind(3, kNow);
                sale.bind(4, kNow);
                sale.exec();
                sale.reset();
                for (int l = 0; l < kLinesPerSale; ++l) {
                    line.bind(1, saleId + "-" + std::to_string(l));
                    line.bind(2, saleId);
                    line.bind(3, productId(popularProduct()));
                    line.bind(4, double(random() % 5 + 1));
                    line.bind(5, kNow);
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
                order.bind(3, statuses[random() % std::size(statuses)]);
                order.bind(4, random() % 30 == 0 ? 1 : 0);
                order.bind(5, kNow);
                order.bind(6, kNow);
                order.exec();
                order.reset();
                for (int l = 0; l < kLinesPerOrder; ++l) {
                    line.bind(1, orderId + "-" + std::to_string(l));
                    line.bind(2, orderId);
                    line.bind(3, productId(popularProduct()));
                    line.bind(4, double(random() % 3 + 1));
                    line.bind(5, kNow);
                    line.exec();
                    line.reset();
                }
            }
        }
        db.exec("COMMIT");
        if (!ProductSearchIndex::ensure(db))
            std::fprintf(stderr, "no full-text index: text search runs on LIKE\n");
        db.exec("ANALYZE");
    }
};

Catalogue &catalogue()
{
    static Catalogue instance;
    return instance;
}

// What a bare reader builds from a `SELECT *` row of products.
ProductEntity productOf(SQLite::Statement &row)
{
    ProductEntity p;
    p.id = QString::fromUtf8(row.getColumn("id").getText());
    p.name = QString::fromUtf8(row.getColumn("name").getText());
    p.description = QString::fromUtf8(row.getColumn("description").getText());
    p.price = row.getColumn("price").getDouble();
    p.purchasePrice = row.getColumn("purchase_price").getDouble();
    const SQLite::Column quantity = row.getColumn("quantity");
    p.quantity = quantity.isInteger() ? Number(qint64(quantity.getInt64()))
                                      : Number(quantity.getDouble());
    p.minStock = Number(qint64(row.getColumn("min_stock").getInt64()));
    p.brand = QString::fromUtf8(row.getColumn("brand").getText());
    p.unit = QString::fromUtf8(row.getColumn("unit").getText());
    p.shelfCode = QString::fromUtf8(row.getColumn("shelf_code").getText());
    p.category = QString::fromUtf8(row.getColumn("category").getText());
    if (!row.getColumn("vat").isNull())
        p.vat = row.getColumn("vat").getInt();
    if (!row.getColumn("image_url").isNull())
        p.imageUrl = QString::fromUtf8(row.getColumn("image_url").getText());
    p.saleType = QString::fromUtf8(row.getColumn("sale_type").getText());
    p.minimumWeightGrams = row.getColumn("minimum_weight_grams").getInt();
    p.origin = QString::fromUtf8(row.getColumn("origin").getText());
    return p;
}

// A bare prepared statement, bound and read into products.
struct BareQuery
{
    SQLite::Statement statement;
    std::vector<std::string> args;

    BareQuery(const std::string &sql, std::vector<std::string> arguments)
        : statement(catalogue().database.getDatabase(), sql)
        , args(std::move(arguments))
    { }

    QList<ProductEntity> run()
    {
        for (size_t i = 0; i < args.size(); ++i)
            statement.bind(int(i + 1), args[i]);
        QList<ProductEntity> products;
        while (statement.executeStep())
            products.push_back(productOf(statement));
        statement.reset();
        return products;
    }
};

QStringList idsOf(const QList<ProductEntity> &products)
{
    QStringList ids;
    for (const ProductEntity &p : products)
        ids.push_back(p.id);
    return ids;
}

// The pair must agree before it is worth timing.
void checkSame(benchmark::State &state, const QList<ProductEntity> &ours, BareQuery &bare)
{
    const QStringList expected = idsOf(bare.run());
    if (idsOf(ours) != expected || expected.size() != kPage)
        state.SkipWithError("the repository and the bare statement disagree");
}

struct Case
{
    std::optional<QString> category;
    int offset = 0;
    std::optional<QString> search;
    std::optional<QString> sortBy;
    std::string bareSql;
    std::vector<std::string> bareArgs;
};

const char *const kColumns = "SELECT * FROM products ";

Case textSearch()
{
    return { std::nullopt,
             0,
             QStringLiteral("ÇİKOLATA"),
             std::nullopt,
             std::string(kColumns)
                     + "WHERE is_active = 1 AND rowid IN (SELECT rowid FROM product_search_fts "
                       "WHERE product_search_fts MATCH ?) ORDER BY name, rowid LIMIT 150",
             { "\"cikolata\"" } };
}

Case categoryFilter()
{
    return { QStringLiteral("Reyon 7"),
             0,
             std::nullopt,
             std::nullopt,
             std::string(kColumns)
                     + "WHERE is_active = 1 AND category = ? ORDER BY name, rowid LIMIT 150",
             { "Reyon 7" } };
}

Case bestSelling()
{
    return { std::nullopt,
             0,
             std::nullopt,
             QStringLiteral("best_selling"),
             "SELECT p.* FROM products p LEFT JOIN (SELECT product_id, SUM(quantity) AS sold FROM "
             "(SELECT si.product_id, si.quantity FROM sale_items si JOIN sales s ON s.id = "
             "si.sale_id WHERE s.status != 'cancelled' UNION ALL SELECT oi.product_id, "
             "oi.quantity FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE "
             "(o.is_deleted = 0 OR o.is_deleted IS NULL) AND o.status != 'cancelled') GROUP BY "
             "product_id) t ON t.product_id = p.id WHERE p.is_active = 1 ORDER BY "
             "COALESCE(t.sold, 0) DESC, p.name, p.rowid LIMIT 150",
             {} };
}

Case deepPage()
{
    return { std::nullopt,
             50'000,
             std::nullopt,
             std::nullopt,
             std::string(kColumns)
                     + "WHERE is_active = 1 ORDER BY name, rowid LIMIT 150 OFFSET 50000",
             {} };
}

QList<ProductEntity> runOurs(const Case &c)
{
    return catalogue().repository->findFiltered(
            c.category, kPage, c.offset, c.search, std::nullopt, c.sortBy);
}

void runPage(benchmark::State &state, const Case &c)
{
    catalogue();
    BareQuery bare(c.bareSql, c.bareArgs);
    checkSame(state, runOurs(c), bare);
    for (auto _ : state)
        benchmark::DoNotOptimize(runOurs(c));
}

void runPageBaseline(benchmark::State &state, const Case &c)
{
    catalogue();
    BareQuery bare(c.bareSql, c.bareArgs);
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.run());
}

void BM_TextSearch(benchmark::State &state)
{
    runPage(state, textSearch());
}
void BM_TextSearch_Baseline(benchmark::State &state)
{
    runPageBaseline(state, textSearch());
}
void BM_CategoryFilter(benchmark::State &state)
{
    runPage(state, categoryFilter());
}
void BM_CategoryFilter_Baseline(benchmark::State &state)
{
    runPageBaseline(state, categoryFilter());
}
void BM_BestSelling(benchmark::State &state)
{
    runPage(state, bestSelling());
}
void BM_BestSelling_Baseline(benchmark::State &state)
{
    runPageBaseline(state, bestSelling());
}
void BM_DeepPage(benchmark::State &state)
{
    runPage(state, deepPage());
}
void BM_DeepPage_Baseline(benchmark::State &state)
{
    runPageBaseline(state, deepPage());
}

BENCHMARK(BM_TextSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSearch_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryFilter_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestSelling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestSelling_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepPage_Baseline)->Unit(benchmark::kMillisecond);

std::string newProductId(int i)
{
    char id[24];
    std::snprintf(id, sizeof id, "yeni-%08d", i);
    return id;
}

// New products saved at the counter while the full-text index's triggers keep the index:
// 20 inserts and their removal in one transaction.
void BM_ProductInsert(benchmark::State &state)
{
    catalogue();
    DbGatewayImpl &gateway = *catalogue().gateway;
    int n = 0;
    for (auto _ : state) {
        gateway.transaction([&] {
            const int first = n;
            for (int i = 0; i < 20; ++i) {
                Json product = Json::object();
                product["id"] = newProductId(n++);
                product["name"] = "Pınar Süt 1 L Yeni";
                product["brand"] = "Pınar";
                product["price"] = 10.0;
                product["quantity"] = 1;
                product["created_at"] = kNow;
                product["updated_at"] = kNow;
                gateway.insert(QStringLiteral("products"), product);
            }
            gateway.rawDelete(QStringLiteral("DELETE FROM products WHERE id >= ? AND id < ?"),
                              { newProductId(first), newProductId(n) });
        });
    }
}
BENCHMARK(BM_ProductInsert)->Unit(benchmark::kMillisecond);

// A scan at the counter: a code stored under its 12-digit form, read in its 13-digit form.
const QString kScanned = QStringLiteral("0869000012345");

void BM_BarcodeLookup(benchmark::State &state)
{
    catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue().repository->getByBarcode(kScanned));
    if (catalogue().repository->getByBarcode(kScanned)->id != u"869000012345")
        state.SkipWithError("not found");
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMicrosecond);

void BM_BarcodeLookup_Baseline(benchmark::State &state)
{
    catalogue();
    BareQuery bare("SELECT * FROM products WHERE id = ? AND is_active = 1", { "869000012345" });
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.run());
}
BENCHMARK(BM_BarcodeLookup_Baseline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
