#include "infrastructure/repositories/sqlite_product_repository.h"

#include "config/search_text.h"
#include "config/turkish_normalization.h"
#include "domain/models/money_cents.h"
#include "domain/models/row_fields.h"
#include "domain/repositories/duplicate_barcode_exception.h"
#include "domain/services/barcode_standard.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/statement_columns.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/repositories/like_pattern.h"
#include "infrastructure/repositories/market_price_dataset.h"
#include "infrastructure/repositories/product_sales_totals.h"
#include "infrastructure/repositories/sql_placeholders.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

namespace korvane {
namespace {

const QString kProducts = QStringLiteral("products");

// What ProductEntity reads of a row: fewer columns to copy out of every row of a page. The
// statement is written out here rather than through the gateway's table query, which checks
// every column name anew on each call.
const QString kSelectProducts = QStringLiteral(
        "SELECT id, name, description, price, purchase_price, quantity, min_stock, brand, unit, "
        "shelf_code, category, vat, image_url, sale_type, minimum_weight_grams, origin FROM "
        "products WHERE ");
const QString kDefaultMarket = QStringLiteral("Migros");

// The typed read of a kSelectProducts row, as ProductEntity::fromMap reads it from a Json row.
ProductEntity productOf(SQLite::Statement &row)
{
    const StatementColumns c(row);
    std::optional<int> vat;
    if (const auto rate = c.optionalInteger(11))
        vat = row::toInt(*rate);
    return ProductEntity {
        .id = c.text(0),
        .name = c.text(1),
        .description = c.text(2),
        .price = c.real(3),
        .purchasePrice = c.real(4),
        .quantity = c.number(5, 0),
        .minStock = c.number(6, 5),
        .brand = c.text(7),
        .unit = c.text(8, QStringLiteral("adet")),
        .shelfCode = c.text(9),
        .category = c.text(10, QStringLiteral("Genel")),
        .vat = vat,
        .imageUrl = c.optionalText(12),
        .saleType = c.text(13, QStringLiteral("piece")),
        .minimumWeightGrams = row::toInt(c.optionalInteger(14).value_or(20)),
        .origin = c.text(15, QStringLiteral("TÜRKİYE")),
    };
}

QString folded(const char *column)
{
    return QString::fromStdString(ProductSearchIndex::foldedSql(column));
}

// Queues the product's change for the server inside the write's transaction.
void queueProduct(DbGateway &gateway,
                  const QString &productId,
                  SyncOperation operation,
                  const Json &payload)
{
    SyncOutboxV4::enqueue(gateway, productId, QStringLiteral("product"), operation, payload);
}

using sql::placeholders;

// The forms under which a product for `code` may be stored.
QStringList candidatesOf(const QString &code)
{
    return BarcodeStandard::lookupCandidates(code);
}

using like::containsPattern;

// Equal sort keys (two products of one name) would otherwise let a row move between pages.
const QString kTieBreak = QStringLiteral(", rowid ASC");

QString orderByFor(const std::optional<QString> &sortBy)
{
    static const QHash<QString, QString> orders = {
        { QStringLiteral("price_asc"), QStringLiteral("price ASC") },
        { QStringLiteral("price_desc"), QStringLiteral("price DESC") },
        { QStringLiteral("category"), QStringLiteral("category ASC, name ASC") },
        { QStringLiteral("name_desc"), QStringLiteral("name DESC") },
        { QStringLiteral("name_asc"), QStringLiteral("name ASC") },
    };
    return orders.value(sortBy.value_or(QString()), QStringLiteral("name ASC"));
}

// The dataset's statement for the caller's WHERE text, which was written for `products`.
QString datasetWhere(QString where)
{
    where.replace(QStringLiteral("is_active = 1"), QStringLiteral("1=1"));
    where.replace(QStringLiteral("id IN"), QStringLiteral("p.barcode IN"));
    where.replace(QStringLiteral("id = ?"), QStringLiteral("p.barcode = ?"));
    where.replace(QStringLiteral("category = ?"), QStringLiteral("p.category = ?"));
    where.replace(folded("name"), folded("p.name"));
    where.replace(QStringLiteral("name LIKE ?"), QStringLiteral("p.name LIKE ?"));
    return where;
}

ProductEntity datasetProduct(const Json &row)
{
    ProductEntity product;
    product.id = row::text(row, "id");
    product.name = row::text(row, "name");
    product.description = row::text(row, "description");
    product.price = row::real(row, "price");
    product.quantity = 99;
    product.category = row::text(row, "category", product.category);
    if (const auto vat = row::optionalInteger(row, "vat"))
        product.vat = row::toInt(*vat);
    return product;
}

bool present(const Json &row, const char *key)
{
    return !row::field(row, key).is_null();
}

// The dataset product with the shop's own values where the shop row has them.
ProductEntity overlaid(ProductEntity product, const Json &shop)
{
    if (present(shop, "name"))
        product.name = row::text(shop, "name");
    if (present(shop, "description"))
        product.description = row::text(shop, "description");
    if (present(shop, "price"))
        product.price = row::real(shop, "price");
    if (present(shop, "purchase_price"))
        product.purchasePrice = row::real(shop, "purchase_price");
    // Kept as stored: cutting a weighed stock of 1.25 kg to 1 would refuse sales it can serve.
    if (present(shop, "quantity"))
        product.quantity = row::number(shop, "quantity", 0);
    if (present(shop, "min_stock"))
        product.minStock = row::number(shop, "min_stock", 5);
    if (present(shop, "brand"))
        product.brand = row::text(shop, "brand");
    if (present(shop, "unit"))
        product.unit = row::text(shop, "unit");
    if (present(shop, "shelf_code"))
        product.shelfCode = row::text(shop, "shelf_code");
    if (present(shop, "category"))
        product.category = row::text(shop, "category");
    if (const auto vat = row::optionalInteger(shop, "vat"))
        product.vat = row::toInt(*vat);
    if (present(shop, "image_url"))
        product.imageUrl = row::text(shop, "image_url");
    if (present(shop, "sale_type"))
        product.saleType = row::text(shop, "sale_type");
    if (present(shop, "minimum_weight_grams"))
        product.minimumWeightGrams = row::toInt(row::integer(shop, "minimum_weight_grams", 20));
    product.origin = QStringLiteral("TÜRKİYE");
    return product;
}

Rows datasetRows(SQLite::Database &db, const QString &sql, const SqlArgs &args)
{
    SQLite::Statement statement(db, sql.toStdString());
    sql::bindAll(statement, args);
    Rows rows;
    while (statement.executeStep())
        rows.push_back(sql::readRow(statement));
    return rows;
}

// `to` − `from`, an integer when both are.
Json difference(const Number &to, const Number &from)
{
    if (to.isInteger() && from.isInteger())
        return Json(to.toInt() - from.toInt());
    return Json(to.toDouble() - from.toDouble());
}

bool isZero(const Json &number)
{
    return number.is_number_integer() ? number.get<qint64>() == 0 : number.get<double>() == 0.0;
}

// The columns an edit writes: those that differ from the product as it was loaded, or, with no
// loaded version to compare with, every column. Never the id (the key) and never the quantity,
// which only moves by differences.
Json changedColumns(const ProductEntity &product, const std::optional<ProductEntity> &loaded)
{
    Json edited = product.toMap();
    edited.erase("id");
    edited.erase("quantity");
    if (!loaded)
        return edited;
    const Json before = loaded->toMap();
    Json changed = Json::object();
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        const auto was = before.find(it.key());
        if (was == before.end() || *was != it.value())
            changed[it.key()] = it.value();
    }
    return changed;
}

// How far an edit moves the stock: the edited quantity less the loaded one.
Json stockDelta(const ProductEntity &product, const std::optional<ProductEntity> &loaded)
{
    return loaded ? difference(product.quantity, loaded->quantity) : Json(0);
}

} // namespace

SqliteProductRepository::SqliteProductRepository(std::shared_ptr<DbGateway> gateway,
                                                 std::shared_ptr<MarketPriceDataset> dataset)
    : m_gateway(std::move(gateway))
    , m_dataset(std::move(dataset))
{ }

SqliteProductRepository::~SqliteProductRepository() = default;

// --- state ---------------------------------------------------------------------------------

SQLite::Database *SqliteProductRepository::dataset() const
{
    return m_dataset ? m_dataset->database() : nullptr;
}

QString SqliteProductRepository::market() const
{
    const QString selected = m_dataset ? m_dataset->selectedMarket() : QString();
    return selected.isEmpty() ? kDefaultMarket : selected;
}

bool SqliteProductRepository::hasProductSearchIndex()
{
    if (m_hasSearchIndex)
        return *m_hasSearchIndex;
    if (m_gateway->isClosed())
        return false;
    try {
        m_hasSearchIndex = ProductSearchIndex::isAvailable(m_gateway->connection());
    } catch (const std::exception &) {
        m_hasSearchIndex = false;
    }
    return *m_hasSearchIndex;
}

bool SqliteProductRepository::checkHasIsDeletedColumn()
{
    if (m_hasIsDeletedColumn)
        return *m_hasIsDeletedColumn;
    try {
        bool found = false;
        for (const Json &column :
             m_gateway->rawQuery(QStringLiteral("PRAGMA table_info(products)")))
            found = found || row::text(column, "name") == u"is_deleted";
        m_hasIsDeletedColumn = found;
    } catch (const std::exception &) {
        m_hasIsDeletedColumn = true;
    }
    return *m_hasIsDeletedColumn;
}

// --- reads ---------------------------------------------------------------------------------

QList<ProductEntity> SqliteProductRepository::queryProducts(const QString &where,
                                                            const SqlArgs &args)
{
    if (SQLite::Database *db = dataset())
        return queryDataset(*db, where, args);
    return shopProducts(where, args);
}

QList<ProductEntity> SqliteProductRepository::shopProducts(const QString &where,
                                                           const SqlArgs &args)
{
    return m_gateway->rawQueryAs<ProductEntity>(kSelectProducts + where, args, productOf);
}

QList<ProductEntity> SqliteProductRepository::queryDataset(SQLite::Database &db,
                                                           const QString &where,
                                                           const SqlArgs &args)
{
    SqlArgs datasetArgs { market() };
    datasetArgs.insert(datasetArgs.end(), args.begin(), args.end());
    const Rows rows = datasetRows(
            db,
            QStringLiteral("SELECT p.barcode as id, p.name, COALESCE(p.brand, '') as description, "
                           "COALESCE(pr.price, 0.0) as price, 99 as quantity, p.category, "
                           "CAST(COALESCE(p.vat_rate, 18.0) AS INTEGER) as vat FROM products p "
                           "LEFT JOIN prices pr ON p.barcode = pr.barcode AND pr.market_name = ? "
                           "WHERE ")
                    + datasetWhere(where),
            datasetArgs);
    if (rows.empty())
        return {};

    QStringList ids;
    for (const Json &row : rows)
        ids.push_back(row::text(row, "id"));
    SqlArgs shopArgs;
    const QString shopWhere = QStringLiteral("id IN (") + placeholders(ids, shopArgs) + u')';
    QHash<QString, Json> shopRows;
    for (const Json &shop :
         m_gateway->query(kProducts, { .where = shopWhere, .whereArgs = shopArgs }))
        shopRows.insert(row::text(shop, "id"), shop);

    QList<ProductEntity> products;
    for (const Json &row : rows) {
        ProductEntity product = datasetProduct(row);
        const auto shop = shopRows.constFind(product.id);
        if (shop == shopRows.constEnd()) {
            products.push_back(product);
            continue;
        }
        if (row::integer(*shop, "is_active", 1) == 0 || row::integer(*shop, "is_deleted", 0) == 1)
            continue;
        products.push_back(overlaid(product, *shop));
    }
    return products;
}

std::optional<ProductEntity>
SqliteProductRepository::preferred(const QList<ProductEntity> &products,
                                   const QString &normalized) const
{
    if (products.isEmpty())
        return std::nullopt;
    for (const ProductEntity &product : products) {
        if (product.id == normalized)
            return product;
    }
    return products.first();
}

std::optional<ProductEntity>
SqliteProductRepository::activeByCandidates(const QStringList &candidates, bool shopOnly)
{
    const auto read = [&](const QString &where, const SqlArgs &args) {
        return shopOnly ? shopProducts(where, args) : queryProducts(where, args);
    };
    // The normalised form alone first: a code is nearly always stored so, and then one probe of
    // the key is all the lookup costs.
    const QList<ProductEntity> exact
            = read(QStringLiteral("id = ? AND is_active = 1"), { candidates.first() });
    if (!exact.isEmpty())
        return exact.first();
    if (candidates.size() < 2)
        return std::nullopt;
    SqlArgs args;
    const QString others = placeholders(candidates.mid(1), args);
    const QList<ProductEntity> rest = read(
            QStringLiteral("id IN (") + others + QStringLiteral(") AND is_active = 1"), args);
    return rest.isEmpty() ? std::nullopt : std::optional<ProductEntity>(rest.first());
}

std::optional<ProductEntity> SqliteProductRepository::findById(const QString &id)
{
    const QString code = id.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    const QStringList candidates = candidatesOf(code);
    if (auto found = activeByCandidates(candidates, false))
        return found;
    // A product the shop created itself is not in the dataset, yet it must still be found (and
    // sold) while a dataset is mounted.
    if (dataset())
        return activeByCandidates(candidates, true);
    return std::nullopt;
}

std::optional<ProductEntity> SqliteProductRepository::getByBarcode(const QString &barcode)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    // The dataset has no SKU column; its products are found by their barcode alone.
    if (dataset())
        return findById(code);
    const QStringList candidates = candidatesOf(code);
    try {
        // A product stored under the normalised code is the answer whatever the SKUs say, and
        // a scan at the counter is usually one.
        const QList<ProductEntity> exact
                = shopProducts(QStringLiteral("id = ? AND is_active = 1"), { candidates.first() });
        if (!exact.isEmpty())
            return exact.first();
        // Otherwise the first product, in the table's order, whose id or SKU is a candidate. Each
        // list is looked up through its own index: an OR of the two makes SQLite scan the table
        // once it knows that most SKUs are empty.
        SqlArgs args;
        const QString byId = placeholders(candidates, args);
        const QString bySku = placeholders(candidates, args);
        return preferred(
                shopProducts(QStringLiteral("rowid IN (SELECT rowid FROM products WHERE id IN (")
                                     + byId
                                     + QStringLiteral(") UNION SELECT rowid FROM products WHERE "
                                                      "sku IN (")
                                     + bySku + QStringLiteral(")) AND is_active = 1"),
                             args),
                candidates.first());
    } catch (const std::exception &) {
        return findById(code);
    }
}

QList<ProductEntity> SqliteProductRepository::searchByName(const QString &query)
{
    const QString text = SearchText::sanitized(query);
    if (text.isEmpty())
        return {};
    return queryProducts(folded("name") + like::kEscapedLike + QStringLiteral(" AND is_active = 1"),
                         { containsPattern(TurkishNormalization::normalizeTurkish(text)) });
}

QList<ProductEntity> SqliteProductRepository::findAll()
{
    return queryProducts(QStringLiteral("is_active = 1"));
}

QList<ProductEntity>
SqliteProductRepository::findFiltered(const std::optional<QString> &category,
                                      int limit,
                                      int offset,
                                      const std::optional<QString> &query,
                                      const std::optional<QString> &stockFilter,
                                      const std::optional<QString> &sortBy)
{
    QElapsedTimer timer;
    timer.start();
    const bool datasetMode = dataset() != nullptr;

    QStringList conditions { QStringLiteral("is_active = 1") };
    SqlArgs args;
    if (category && !category->isEmpty()) {
        conditions.push_back(QStringLiteral("category = ?"));
        args.push_back(*category);
    }
    const QString raw = SearchText::sanitized(query.value_or(QString()));
    bool fullText = false;
    if (!raw.isEmpty()) {
        const QString foldedText = TurkishNormalization::normalizeTurkish(raw);
        QStringList candidates = candidatesOf(raw);
        static const QRegularExpression leadingZeros(QStringLiteral("^0+"));
        const QString withoutZeros = QString(raw).replace(leadingZeros, QString());
        if (!withoutZeros.isEmpty() && !candidates.contains(withoutZeros))
            candidates.push_back(withoutZeros);
        const QString ids = QStringLiteral("id IN (") + placeholders(candidates, args) + u')';

        fullText = !datasetMode && foldedText.toUcs4().size() >= 3 && hasProductSearchIndex();
        if (fullText) {
            // The index holds each product under its rowid (its triggers keep it so): matching
            // by rowid spares reading the id out of the index and a second lookup per match.
            conditions.push_back(QStringLiteral("(") + ids
                                 + QStringLiteral(" OR rowid IN (SELECT rowid FROM "
                                                  "product_search_fts WHERE product_search_fts "
                                                  "MATCH ?))"));
            const QString phrase = QString(foldedText).replace(u'"', QStringLiteral("\"\""));
            args.push_back(QString(QLatin1Char('"') + phrase + QLatin1Char('"')));
        } else {
            QStringList alternatives { ids,
                                       QStringLiteral("id") + like::kEscapedLike,
                                       QStringLiteral("sku") + like::kEscapedLike };
            for (const char *column : { "name", "description", "brand", "shelf_code" })
                alternatives.push_back(folded(column) + like::kEscapedLike);
            conditions.push_back(QStringLiteral("(") + alternatives.join(QStringLiteral(" OR "))
                                 + u')');
            args.push_back(containsPattern(raw));
            args.push_back(containsPattern(raw));
            for (int i = 0; i < 4; ++i)
                args.push_back(containsPattern(foldedText));
        }
    }
    if (stockFilter == u"in_stock")
        conditions.push_back(QStringLiteral("quantity > 0"));
    else if (stockFilter == u"critical")
        conditions.push_back(QStringLiteral("quantity <= min_stock"));

    const QString orderBy
            = (sortBy == u"best_selling" ? bestSellingOrder() : orderByFor(sortBy)) + kTieBreak;
    // Limit and offset are bound, so every page of one list reuses one prepared statement.
    args.push_back(limit);
    args.push_back(std::max(offset, 0));
    const Rows rows = m_gateway->rawQuery(kSelectProducts + conditions.join(QStringLiteral(" AND "))
                                                  + QStringLiteral(" ORDER BY ") + orderBy
                                                  + QStringLiteral(" LIMIT ? OFFSET ?"),
                                          args);
    QList<ProductEntity> products;
    products.reserve(qsizetype(rows.size()));
    for (const Json &row : rows)
        products.push_back(ProductEntity::fromMap(row));
    reportSlowSearch(timer.elapsed(), raw, products.size(), limit, fullText, datasetMode);
    return products;
}

QString SqliteProductRepository::bestSellingOrder()
{
    try {
        if (!m_salesTotalsInstalled) {
            if (!ProductSalesTotals::isInstalled(*m_gateway))
                ProductSalesTotals::install(*m_gateway);
            m_salesTotalsInstalled = true;
        }
        ProductSalesTotals::refresh(*m_gateway);
        return ProductSalesTotals::orderBy();
    } catch (const std::exception &) {
        // The figures cannot be written now (the write lock refuses): the same order, summed.
        return ProductSalesTotals::orderBySummingLines();
    }
}

void SqliteProductRepository::reportSlowSearch(qint64 elapsedMs,
                                               const QString &search,
                                               qsizetype resultCount,
                                               int limit,
                                               bool fullText,
                                               bool datasetMode)
{
    if (elapsedMs < kSlowSearchMs)
        return;
    const QDateTime now = Clock::instance().now();
    if (m_lastSlowSearchReport
        && m_lastSlowSearchReport->msecsTo(now) < kSlowSearchReportIntervalMs)
        return;
    m_lastSlowSearchReport = now;
    Json fields = Json::object();
    fields["duration_ms"] = elapsedMs;
    fields["query_length"] = qint64(search.toUcs4().size());
    fields["result_count"] = qint64(resultCount);
    fields["page_limit"] = limit;
    fields["fts_enabled"] = fullText;
    fields["dataset_catalog"] = datasetMode;
    TelemetryService::instance().logStructured(
            QStringLiteral("catalog_search_slow"), LogLevel::warning, fields);
}

qint64 SqliteProductRepository::count()
{
    const Rows rows = [&] {
        if (SQLite::Database *db = dataset())
            return datasetRows(*db, QStringLiteral("SELECT COUNT(*) as count FROM products"), {});
        return m_gateway->rawQuery(
                QStringLiteral("SELECT COUNT(*) as count FROM products WHERE is_active = 1"));
    }();
    return rows.empty() ? 0 : row::integer(rows.front(), "count");
}

bool SqliteProductRepository::exists(const QString &id)
{
    const QStringList candidates = candidatesOf(id);
    SqlArgs args;
    const QString marks = placeholders(candidates, args);
    if (SQLite::Database *db = dataset()) {
        return !datasetRows(*db,
                            QStringLiteral("SELECT 1 FROM products WHERE barcode IN (") + marks
                                    + QStringLiteral(") LIMIT 1"),
                            args)
                        .empty();
    }
    return !m_gateway
                    ->query(kProducts,
                            { .columns = { QStringLiteral("id") },
                              .where = QStringLiteral("id IN (") + marks
                                      + QStringLiteral(") AND is_active = 1"),
                              .whereArgs = args,
                              .limit = 1 })
                    .empty();
}

ProductInventorySummary SqliteProductRepository::getInventorySummary()
{
    if (dataset()) {
        ProductInventorySummary summary;
        double totalQuantity = 0;
        bool wholeUnits = true;
        qint64 wholeTotal = 0;
        for (const ProductEntity &product : findAll()) {
            ++summary.productCount;
            const double quantity = product.quantity.toDouble();
            totalQuantity += quantity;
            wholeUnits = wholeUnits && product.quantity.isInteger();
            wholeTotal += product.quantity.isInteger() ? product.quantity.toInt() : 0;
            summary.stockValue += quantity
                    * (product.purchasePrice > 0 ? product.purchasePrice : product.price);
            if (quantity <= product.minStock.toDouble())
                ++summary.criticalCount;
        }
        summary.totalQuantity = wholeUnits ? Number(wholeTotal) : Number(totalQuantity);
        return summary;
    }
    const Rows rows = m_gateway->rawQuery(QStringLiteral(
            "SELECT COUNT(*) as product_count, COALESCE(SUM(quantity), 0) as total_quantity, "
            "COALESCE(SUM(CASE WHEN purchase_price > 0 THEN purchase_price * quantity ELSE price * "
            "quantity END), 0.0) as stock_value, COALESCE(SUM(CASE WHEN quantity <= min_stock THEN "
            "1 ELSE 0 END), 0) as critical_count FROM products WHERE is_active = 1 AND (is_deleted "
            "= 0 OR is_deleted IS NULL)"));
    if (rows.empty())
        return ProductInventorySummary::empty();
    const Json &row = rows.front();
    return ProductInventorySummary {
        .productCount = row::integer(row, "product_count"),
        .totalQuantity = row::number(row, "total_quantity", 0),
        .stockValue = row::real(row, "stock_value"),
        .criticalCount = row::integer(row, "critical_count"),
    };
}

QStringList SqliteProductRepository::getCategories()
{
    QStringList categories;
    for (const Json &row :
         m_gateway->rawQuery(QStringLiteral("SELECT DISTINCT category FROM products WHERE "
                                            "is_active = 1 ORDER BY category ASC"))) {
        const QString category = row::text(row, "category");
        if (!category.isEmpty())
            categories.push_back(category);
    }
    return categories;
}

QList<ProductEntity> SqliteProductRepository::getLowStockProducts(int threshold)
{
    QList<ProductEntity> products;
    for (const Json &row :
         m_gateway->query(kProducts,
                          { .where = QStringLiteral("quantity <= ? AND is_active = 1"),
                            .whereArgs = { threshold },
                            .orderBy = QStringLiteral("quantity ASC") }))
        products.push_back(ProductEntity::fromMap(row));
    return products;
}

// --- writes --------------------------------------------------------------------------------

bool SqliteProductRepository::barcodeTaken(const QStringList &candidates,
                                           const std::optional<QString> &exceptId)
{
    SqlArgs args;
    QString where = QStringLiteral("id IN (") + placeholders(candidates, args) + u')';
    if (checkHasIsDeletedColumn())
        where += QStringLiteral(" AND (is_deleted = 0 OR is_deleted IS NULL)");
    where += QStringLiteral(" AND is_active = 1");
    if (exceptId) {
        where += QStringLiteral(" AND id != ?");
        args.push_back(*exceptId);
    }
    return !m_gateway
                    ->query(kProducts,
                            { .columns = { QStringLiteral("id") },
                              .where = where,
                              .whereArgs = args,
                              .limit = 1 })
                    .empty();
}

qint64 SqliteProductRepository::create(const ProductEntity &product)
{
    const QString normalized = BarcodeStandard::normalize(product.id);
    const ProductEntity stored = product.copyWith({ .id = normalized });
    const QStringList candidates = candidatesOf(product.id);
    const bool hasIsDeleted = checkHasIsDeletedColumn();

    return m_gateway->transaction([&] {
        // Checked inside the write's transaction, so nothing can take the code between the check
        // and the insert.
        if (barcodeTaken(candidates, std::nullopt)) {
            throw DuplicateBarcodeException(QStringLiteral("Bu barkod (") + normalized
                                            + QStringLiteral(") mevcut bir ürünle aynı ürünü "
                                                             "temsil ediyor."));
        }
        Json row = stored.toMap();
        const QString now = json::nowIso8601();
        row["is_active"] = 1;
        if (hasIsDeleted)
            row["is_deleted"] = 0;
        row["is_synced"] = 0;
        row["created_at"] = now;
        row["updated_at"] = now;

        // A switched-off or binned product with an equivalent code comes back in its own row:
        // its sale and order lines still point at it, so the row can neither go nor be replaced.
        // It comes back as the new product alone, with nothing of the old one left over.
        if (const std::optional<StoredRow> old
            = inactiveRow(candidates, normalized, hasIsDeleted)) {
            Json revived = row;
            revived.erase("id");
            revived["sku"] = nullptr;
            if (hasIsDeleted) {
                revived["deleted_at"] = nullptr;
                revived["deleted_by"] = nullptr;
            }
            m_gateway->update(kProducts, revived, QStringLiteral("id = ?"), { old->id });
            row["id"] = old->id;
            queueProduct(*m_gateway, old->id, SyncOperation::upsert, row);
            return old->rowId;
        }
        const qint64 rowId = m_gateway->insert(kProducts, row);
        queueProduct(*m_gateway, normalized, SyncOperation::upsert, row);
        return rowId;
    });
}

std::optional<SqliteProductRepository::StoredRow> SqliteProductRepository::inactiveRow(
        const QStringList &candidates, const QString &normalized, bool hasIsDeleted)
{
    SqlArgs args;
    const QString ids = placeholders(candidates, args);
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT rowid, id FROM products WHERE id IN (") + ids
                    + (hasIsDeleted ? QStringLiteral(") AND (is_deleted = 1 OR is_active = 0)")
                                    : QStringLiteral(") AND is_active = 0")),
            args);
    std::optional<StoredRow> found;
    for (const Json &row : rows) {
        StoredRow stored { row::text(row, "id"), row::integer(row, "rowid") };
        if (!found || stored.id == normalized)
            found = std::move(stored);
    }
    return found;
}

qint64 SqliteProductRepository::update(const ProductEntity &product,
                                       const std::optional<QString> &oldId,
                                       const std::optional<ProductEntity> &loaded)
{
    if (!oldId || *oldId == product.id)
        return updateInPlace(product, oldId.value_or(product.id), loaded);
    return updateWithNewId(product, *oldId, loaded);
}

qint64 SqliteProductRepository::updateInPlace(const ProductEntity &product,
                                              const QString &key,
                                              const std::optional<ProductEntity> &loaded)
{
    return m_gateway->transaction([&]() -> qint64 {
        const QString now = json::nowIso8601();
        Json columns = changedColumns(product, loaded);
        columns["is_synced"] = 0;
        columns["updated_at"] = now;
        const int changed
                = m_gateway->update(kProducts, columns, QStringLiteral("id = ?"), { key });
        if (const Json delta = stockDelta(product, loaded); changed > 0 && !isZero(delta)) {
            m_gateway->rawUpdate(
                    QStringLiteral("UPDATE products SET quantity = quantity + ? WHERE id = ?"),
                    { delta, key });
        }

        // The record sent is the product as it now stands, not the (possibly stale) edit.
        const Rows rows = m_gateway->query(
                kProducts, { .where = QStringLiteral("id = ?"), .whereArgs = { key }, .limit = 1 });
        const ProductEntity current = rows.empty() ? product : ProductEntity::fromMap(rows.front());
        Json payload = current.toMap();
        payload["is_synced"] = 0;
        payload["updated_at"] = now;
        queueProduct(*m_gateway, key, SyncOperation::upsert, payload);
        updateDeferredPricesAndOrders(key, current.price);
        return changed;
    });
}

qint64 SqliteProductRepository::updateWithNewId(const ProductEntity &product,
                                                const QString &oldId,
                                                const std::optional<ProductEntity> &loaded)
{
    const QString newId = product.id;
    return m_gateway->transaction([&]() -> qint64 {
        // The lines still point at the old id until they are moved below.
        try {
            m_gateway->execute(QStringLiteral("PRAGMA defer_foreign_keys = ON;"));
        } catch (const std::exception &) { }
        // The product's own old code is no other product.
        const bool taken = barcodeTaken(candidatesOf(newId), oldId) || (dataset() && exists(newId));
        if (taken) {
            throw DuplicateBarcodeException(QStringLiteral("Bu barkod kodu (") + newId
                                            + QStringLiteral(") zaten başka bir üründe "
                                                             "kullanılıyor."));
        }
        const Rows oldRows = m_gateway->query(
                kProducts,
                { .where = QStringLiteral("id = ?"), .whereArgs = { oldId }, .limit = 1 });
        const QString now = json::nowIso8601();

        // The stored product with the edit's changes laid over it, its stock moved by the edit.
        Json merged = product.toMap();
        if (!oldRows.empty()) {
            merged = ProductEntity::fromMap(oldRows.front()).toMap();
            const Json changed = changedColumns(product, loaded);
            for (auto it = changed.begin(); it != changed.end(); ++it)
                merged[it.key()] = it.value();
            const ProductEntity before = ProductEntity::fromMap(merged);
            const Json delta = stockDelta(product, loaded);
            merged["quantity"] = delta.is_number_integer() && before.quantity.isInteger()
                    ? Json(before.quantity.toInt() + delta.get<qint64>())
                    : Json(before.quantity.toDouble() + delta.get<double>());
        }
        merged["id"] = newId;
        const ProductEntity moved = ProductEntity::fromMap(merged);

        Json row = moved.toMap();
        row["created_at"] = oldRows.empty() ? Json(now) : row::field(oldRows.front(), "created_at");
        if (row["created_at"].is_null())
            row["created_at"] = now;
        row["is_synced"] = 0;
        row["updated_at"] = now;
        m_gateway->insert(kProducts, row, ConflictAlgorithm::replace);
        for (const char *table : { "sale_items", "order_items", "refund_items" }) {
            m_gateway->rawUpdate(
                    QStringLiteral("UPDATE ") + QLatin1String(table)
                            + QStringLiteral(" SET product_id = ? WHERE product_id = ?"),
                    { newId, oldId });
        }
        m_gateway->delete_(kProducts, QStringLiteral("id = ?"), { oldId });
        // The SKU is unique, so it can follow the product only once the old row is gone.
        if (!oldRows.empty() && present(oldRows.front(), "sku")) {
            m_gateway->rawUpdate(QStringLiteral("UPDATE products SET sku = ? WHERE id = ?"),
                                 { row::field(oldRows.front(), "sku"), newId });
        }

        Json removed = Json::object();
        removed["id"] = oldId;
        removed["is_deleted"] = 1;
        queueProduct(*m_gateway, oldId, SyncOperation::remove, removed);
        Json payload = moved.toMap();
        payload["is_synced"] = 0;
        queueProduct(*m_gateway, newId, SyncOperation::upsert, payload);
        updateDeferredPricesAndOrders(newId, moved.price);
        return 1;
    });
}

int SqliteProductRepository::renameCategory(const QString &oldName,
                                            const QString &newName,
                                            std::optional<int> vat)
{
    const QString wanted = TurkishNormalization::normalizeTurkish(oldName);
    return m_gateway->transaction([&]() -> int {
        // The few stored names are folded here: SQL's LOWER knows only ASCII letters.
        SqlArgs args;
        QStringList names;
        for (const Json &row : m_gateway->rawQuery(QStringLiteral(
                     "SELECT DISTINCT category FROM products WHERE is_active = 1"))) {
            const QString name = row::text(row, "category");
            if (TurkishNormalization::normalizeTurkish(name) == wanted)
                names.push_back(name);
        }
        if (names.isEmpty())
            return 0;
        const QString where = QStringLiteral("is_active = 1 AND category IN (")
                + placeholders(names, args) + u')';
        const QList<ProductEntity> moving = shopProducts(where, args);
        const QString now = json::nowIso8601();
        Json columns = Json::object();
        columns["category"] = newName;
        if (vat)
            columns["vat"] = *vat;
        columns["is_synced"] = 0;
        columns["updated_at"] = now;
        m_gateway->update(kProducts, columns, where, args);
        for (const ProductEntity &product : moving) {
            Json payload = product.copyWith({ .category = newName, .vat = vat }).toMap();
            payload["is_synced"] = 0;
            payload["updated_at"] = now;
            queueProduct(*m_gateway, product.id, SyncOperation::upsert, payload);
        }
        return int(moving.size());
    });
}

// Open orders take the product's new price. An order's stored total is net of its discount, as
// the order computes it: the lines' sum in whole kuruş less the discount, never below zero. An
// order whose lines already carry the price is left alone, so an edit of the name or the stock
// marks no order for the server.
void SqliteProductRepository::updateDeferredPricesAndOrders(const QString &productId, double price)
{
    const Rows orders = m_gateway->rawQuery(
            QStringLiteral("SELECT DISTINCT oi.order_id FROM order_items oi JOIN orders o ON o.id "
                           "= oi.order_id WHERE oi.product_id = ? AND oi.unit_price IS NOT ? AND "
                           "o.status IN ('created', 'preparing', 'ready') AND o.is_deleted = 0"),
            { productId, price });
    if (orders.empty())
        return;
    const QString now = json::nowIso8601();
    for (const Json &order : orders) {
        const QString orderId = row::text(order, "order_id");
        m_gateway->rawUpdate(QStringLiteral("UPDATE order_items SET unit_price = ? WHERE "
                                            "order_id = ? AND product_id = ?"),
                             { price, orderId, productId });
        const Rows sums = m_gateway->rawQuery(
                QStringLiteral("SELECT o.discount_amount, (SELECT COALESCE(SUM(quantity * "
                               "unit_price), 0.0) FROM order_items WHERE order_id = o.id) AS "
                               "subtotal FROM orders o WHERE o.id = ?"),
                { orderId });
        if (sums.empty())
            continue;
        const qint64 net = SafeMoney::toCents(row::real(sums.front(), "subtotal"))
                - SafeMoney::toCents(row::real(sums.front(), "discount_amount"));
        // `orders` keeps no kuruş copy of its total, so the lira figure is all there is to write.
        m_gateway->rawUpdate(
                QStringLiteral("UPDATE orders SET total_amount = ?, updated_at = ?, is_synced = 0 "
                               "WHERE id = ?"),
                { MoneyCents(std::max<qint64>(net, 0)).toLira(), now, orderId });
    }
}

void SqliteProductRepository::decreaseStock(const QString &productId, double quantity)
{
    moveStock(productId, -quantity);
}

void SqliteProductRepository::increaseStock(const QString &productId, double quantity)
{
    moveStock(productId, quantity);
}

void SqliteProductRepository::moveStock(const QString &productId, double delta)
{
    m_gateway->transaction([&] {
        const QString now = json::nowIso8601();
        const QString sql = QStringLiteral(
                "UPDATE products SET quantity = quantity + ?, updated_at = ?, is_synced = 0 WHERE "
                "id = ?");
        // The moved product goes to the server like any other change of it; the push sends it
        // as it then stands.
        const auto queueMoved = [&](const QString &id) {
            // Read straight into the record: a Json row of every column in between only
            // became the same record.
            const QList<ProductEntity> moved = shopProducts(QStringLiteral("id = ?"), { id });
            if (moved.isEmpty())
                return;
            Json payload = moved.first().toMap();
            payload["is_synced"] = 0;
            payload["updated_at"] = now;
            queueProduct(*m_gateway, id, SyncOperation::upsert, payload);
        };
        if (m_gateway->rawUpdate(sql, { delta, now, productId }) > 0) {
            queueMoved(productId);
            return;
        }
        // A line that names the product by another form of its barcode (the 13-digit form of a
        // 12-digit code) moves the stored product, as the stock check found it.
        const QStringList candidates = candidatesOf(productId);
        SqlArgs args;
        const Rows rows
                = m_gateway->rawQuery(QStringLiteral("SELECT id FROM products WHERE id IN (")
                                              + placeholders(candidates, args) + u')',
                                      args);
        QString stored;
        for (const Json &row : rows) {
            const QString id = row::text(row, "id");
            if (stored.isEmpty() || id == candidates.first())
                stored = id;
        }
        if (!stored.isEmpty()) {
            m_gateway->rawUpdate(sql, { delta, now, stored });
            queueMoved(stored);
            return;
        }
        if (!dataset())
            return; // no such product: nothing to move
        // A dataset product gets its own row at its first stock change.
        const std::optional<ProductEntity> product = findById(productId);
        if (!product)
            return;
        Json row = product->toMap();
        row["quantity"] = product->quantity.toDouble() + delta;
        row["is_active"] = 1;
        row["is_deleted"] = 0;
        row["is_synced"] = 0;
        row["created_at"] = now;
        row["updated_at"] = now;
        m_gateway->insert(kProducts, row);
        Json payload = row;
        payload["quantity"] = product->quantity.toJson();
        queueProduct(*m_gateway, product->id, SyncOperation::upsert, payload);
    });
}

} // namespace korvane
