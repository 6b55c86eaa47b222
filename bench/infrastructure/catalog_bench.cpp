// Catalogue reads through the product repository against bare SQLite statements that return the
// same rows (read straight into products), on a generated catalogue of 100,000 products with
// 1,000,000 sale lines and 60,000 order lines (see large_catalogue.h), generated once into the
// benchmark cache and copied for the run; before timing, each pair is checked to return the same
// products.

#include "bench_shop.h"
#include "large_catalogue.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace korvane {
namespace {

// The bare statements spell out LIMIT 150 themselves, so a change here must be made in each of
// them too; checkSame also refuses a result of any other length.
constexpr int kPage = 150;
const char *const kNow = bench::kLargeCatalogueNow;

// One copy of the cached catalogue for the whole run.
struct Catalogue
{
    // Declared first so that it is destroyed last: the gateway works on its database, and the
    // repository on the gateway.
    bench::BenchShop base { bench::largeCatalogueFile() };
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteProductRepository> repository;

    Catalogue()
    {
        gateway = std::make_shared<DbGatewayImpl>(base.database());
        repository = std::make_unique<SqliteProductRepository>(gateway);
    }
};

Catalogue &catalogue()
{
    // The copy is made on the first call, so the benchmarks call this once before their timed
    // loops; later calls return the same instance.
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
    // SQLite types each value and not just the column, so a quantity stored as 3 is read as an
    // integer and one stored as 1.5 as a double.
    p.quantity = quantity.isInteger() ? Number(qint64(quantity.getInt64()))
                                      : Number(quantity.getDouble());
    p.minStock = Number(qint64(row.getColumn("min_stock").getInt64()));
    p.brand = QString::fromUtf8(row.getColumn("brand").getText());
    p.unit = QString::fromUtf8(row.getColumn("unit").getText());
    p.shelfCode = QString::fromUtf8(row.getColumn("shelf_code").getText());
    p.category = QString::fromUtf8(row.getColumn("category").getText());
    // A NULL rate leaves the field unset, which keeps it distinct from a rate of 0; getInt would
    // give 0 for both.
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
        : statement(catalogue().base.db(), sql)
        , args(std::move(arguments))
    { }

    QList<ProductEntity> run()
    {
        // SQLite numbers its parameters from 1, so args[0] goes to parameter 1.
        for (size_t i = 0; i < args.size(); ++i)
            statement.bind(int(i + 1), args[i]);
        QList<ProductEntity> products;
        while (statement.executeStep())
            products.push_back(productOf(statement));
        // SQLite refuses to bind a statement that has been stepped and not reset, so without this
        // a second run would fail at its first argument.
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
    // Ids are compared in sequence, so the same products in another order also count as a
    // disagreement. The demand for a full page keeps two empty results from passing as equal.
    // After SkipWithError the timed loop runs no iterations.
    const QStringList expected = idsOf(bare.run());
    if (idsOf(ours) != expected || expected.size() != kPage)
        state.SkipWithError("the repository and the bare statement disagree");
}

// One query in two forms: the arguments for the repository, and the SQL with its bindings for the
// bare statement. Both halves have to describe the same page, or checkSame stops the benchmark.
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
    // The bare side gets the word already folded to plain lower-case letters and in double quotes,
    // which make it one full-text string, so it spends no time on folding. The rowid after the
    // name settles the order of products with equal names.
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
    // UNION ALL keeps equal lines apart: two lines of one product with quantity 2 add up to 4,
    // where UNION would drop one and give 2. The LEFT JOIN and COALESCE rank products never sold
    // as 0 instead of losing them.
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
    // SQLite has to step over the first 50,000 rows before it can return one, so the cost grows
    // with the offset. The catalogue must hold at least 50,150 active products to fill this page.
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
    // Copying the catalogue, preparing the statement and comparing the results all happen before
    // the loop and stay out of the measured time.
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
    // Zero-padding to eight digits makes text order follow number order, which the range delete in
    // BM_ProductInsert relies on: unpadded, "yeni-9" would sort after "yeni-10".
    std::snprintf(id, sizeof id, "yeni-%08d", i);
    return id;
}

// New products saved at the counter while the full-text index's triggers keep the index:
// 20 inserts and their removal in one transaction.
void BM_ProductInsert(benchmark::State &state)
{
    catalogue();
    DbGatewayImpl &gateway = *catalogue().gateway;
    // Counts on across iterations, so the second one inserts numbers 20 to 39. Starting again at 0
    // in another call causes no clash, since each iteration deletes what it inserted.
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
            // With first = 20 and n = 40 this removes "yeni-00000020" up to, but not including,
            // "yeni-00000040". The catalogue is shared, so rows left behind would change what
            // later benchmarks read.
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
    // Checked outside the timed loop: the scan with its leading zero must lead to the product
    // whose id is stored without it.
    if (catalogue().repository->getByBarcode(kScanned)->id != u"869000012345")
        state.SkipWithError("not found");
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMicrosecond);

void BM_BarcodeLookup_Baseline(benchmark::State &state)
{
    catalogue();
    // Given the stored 12-digit id directly, so this measures one plain lookup by id with no
    // conversion of the scanned form.
    BareQuery bare("SELECT * FROM products WHERE id = ? AND is_active = 1", { "869000012345" });
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.run());
}
BENCHMARK(BM_BarcodeLookup_Baseline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
