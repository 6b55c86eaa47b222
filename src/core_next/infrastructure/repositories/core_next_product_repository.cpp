#include "core_next/infrastructure/repositories/core_next_product_repository.h"

#include "config/turkish_normalization.h"
#include "core_next/domain/models/core_product_units.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "infrastructure/repositories/like_pattern.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

namespace korvane::core_next {
namespace {

using LegacyProduct = korvane::ProductEntity;

const QString kProductSelect = QStringLiteral(
        "SELECT p.*, c.name as category_name FROM products p LEFT JOIN categories c ON "
        "p.category_id = c.id ");
const QString kProductActive = QStringLiteral("p.is_deleted = 0 AND p.is_active = 1");

// The stored columns of a legacy product, stock aside; an empty category names no row.
Json productRepoColumns(const LegacyProduct &p)
{
    Json row = Json::object();
    const QString id = p.id.trimmed();
    const QString category = p.category.trimmed();
    row["id"] = id;
    row["barcode"] = id;
    row["name"] = p.name.trimmed();
    row["category_id"] = category.isEmpty() ? Json() : Json(category);
    row["price_cents"] = repo_rows::cents(p.price);
    row["cost_price_cents"] = repo_rows::cents(p.purchasePrice);
    row["vat_rate"] = p.vat.value_or(20);
    row["unit"] = coreUnitFromLegacy(p.unit, p.saleType);
    row["sale_type"] = p.saleType;
    row["minimum_weight_grams"] = p.minimumWeightGrams;
    row["critical_threshold"] = p.minStock.toDouble();
    row["image_url"] = p.imageUrl ? Json(*p.imageUrl) : Json();
    row["is_active"] = 1;
    row["is_deleted"] = 0;
    return row;
}

void productRepoEnsureCategory(DbExecutor &tx, const QString &category, qint64 now)
{
    const QString name = category.trimmed();
    if (!name.isEmpty())
        tx.rawInsert(QStringLiteral("INSERT OR IGNORE INTO categories (id, name, updated_at) "
                                    "VALUES (?, ?, ?)"),
                     { name, name, now });
}

bool productRepoHasHistory(DbExecutor &tx, const QString &id)
{
    return !tx.rawQuery(QStringLiteral("SELECT 1 AS used WHERE EXISTS (SELECT 1 FROM sale_items "
                                       "WHERE product_id = ?1) OR EXISTS (SELECT 1 FROM "
                                       "stock_movements WHERE product_id = ?1) OR EXISTS (SELECT "
                                       "1 FROM order_items WHERE product_id = ?1)"),
                        { id })
                .empty();
}

} // namespace

CoreNextProductRepository::CoreNextProductRepository(std::shared_ptr<CoreAppDatabase> database)
    : m_database(std::move(database))
{ }

std::shared_ptr<CoreNextProductRepository>
CoreNextProductRepository::fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database)
{
    return std::make_shared<CoreNextProductRepository>(std::move(database));
}

LegacyProduct CoreNextProductRepository::rowToEntity(const Json &row)
{
    LegacyProduct p;
    p.id = repo_rows::text(row, "id");
    p.name = repo_rows::text(row, "name");
    p.description = p.name;
    p.price = static_cast<double>(repo_rows::integer(row, "price_cents")) / 100.0;
    p.purchasePrice = static_cast<double>(repo_rows::integer(row, "cost_price_cents")) / 100.0;
    const auto stock = row.find("stock_quantity");
    if (stock != row.end() && stock->is_number_integer())
        p.quantity = Number(stock->get<qint64>());
    else
        p.quantity = Number(repo_rows::real(row, "stock_quantity", 0.0));
    p.minStock = Number(repo_rows::real(row, "critical_threshold", 5.0));
    p.brand.clear();
    p.unit = legacyUnitFromCore(repo_rows::text(row, "unit"));
    p.shelfCode.clear();
    QString category = repo_rows::text(row, "category_name");
    if (category.isEmpty())
        category = repo_rows::text(row, "category_id");
    p.category = category.isEmpty() ? QStringLiteral("Genel") : category;
    p.vat = static_cast<int>(repo_rows::integer(row, "vat_rate", 20));
    const auto image = row.find("image_url");
    if (image != row.end() && !image->is_null())
        p.imageUrl = repo_rows::text(row, "image_url");
    const QString saleType = repo_rows::text(row, "sale_type");
    p.saleType = saleType.isEmpty() ? QStringLiteral("piece") : saleType;
    p.minimumWeightGrams = static_cast<int>(repo_rows::integer(row, "minimum_weight_grams", 20));
    p.origin = QStringLiteral("TÜRKİYE");
    return p;
}

QList<LegacyProduct>
CoreNextProductRepository::select(DbExecutor &executor, const QString &tail, const SqlArgs &args)
{
    QList<LegacyProduct> out;
    for (const Json &row : executor.rawQuery(kProductSelect + tail, args))
        out << rowToEntity(row);
    return out;
}

void CoreNextProductRepository::writeEvent(DbExecutor &tx, const QString &productId)
{
    const QList<LegacyProduct> stored
            = select(tx, QStringLiteral("WHERE p.id = ? LIMIT 1"), { productId });
    if (stored.isEmpty())
        return;
    const LegacyProduct &p = stored.front();
    const SyncMutation event = SyncV4PayloadAdapter::buildProductMutation(
            p.category, repo_rows::cents(p.purchasePrice), crypto::uuidV4(), p.imageUrl,
            p.minStock.toDouble(), p.minimumWeightGrams, p.name, repo_rows::cents(p.price), p.id,
            p.saleType, p.quantity.toDouble(), p.unit, Clock::instance().now(), p.vat);
    tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
}

qint64 CoreNextProductRepository::count()
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM products WHERE is_deleted = 0 AND "
                           "is_active = 1"),
            {});
    return rows.empty() ? 0 : repo_rows::integer(rows.front(), "count");
}

qint64 CoreNextProductRepository::create(const LegacyProduct &product)
{
    const qint64 now = Clock::instance().nowMs();
    m_database->writeTransaction(QStringLiteral("CoreNextProductRepository.create"), [&](DbExecutor &tx) {
        productRepoEnsureCategory(tx, product.category, now);
        Json row = productRepoColumns(product);
        row["updated_at"] = now;
        QStringList columns, marks, updates;
        SqlArgs args;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString column = QString::fromStdString(it.key());
            columns << column;
            marks << QStringLiteral("?");
            args.push_back(it.value());
            if (column != u"id")
                updates << column + QStringLiteral(" = excluded.") + column;
        }
        columns << QStringLiteral("stock_quantity");
        marks << QStringLiteral("?");
        args.push_back(product.quantity.toDouble());
        // An upsert, never a replace: the stock stays as sales left it, and the rows that refer
        // to the product keep it.
        tx.rawInsert(QStringLiteral("INSERT INTO products (%1) VALUES (%2) ON CONFLICT(id) DO "
                                    "UPDATE SET %3")
                             .arg(columns.join(u','), marks.join(u','), updates.join(u',')),
                     args);
        writeEvent(tx, product.id.trimmed());
    });
    return 1;
}

qint64 CoreNextProductRepository::update(const LegacyProduct &product,
                                         const std::optional<QString> &oldId,
                                         const std::optional<LegacyProduct> &loaded)
{
    const QString newId = product.id.trimmed();
    const QString target = oldId && !oldId->trimmed().isEmpty() ? oldId->trimmed() : newId;
    const qint64 now = Clock::instance().nowMs();
    return m_database->writeTransaction(QStringLiteral("CoreNextProductRepository.update"), [&](DbExecutor &tx) -> qint64 {
        if (target != newId) {
            if (productRepoHasHistory(tx, target))
                throw StateError(QStringLiteral("Satış veya stok geçmişi olan ürünün barkodu "
                                                "değiştirilemez. Yeni barkodla yeni bir ürün "
                                                "oluşturun."));
            if (!tx.rawQuery(QStringLiteral("SELECT id FROM products WHERE id = ? OR barcode = ?"),
                             { newId, newId })
                         .empty())
                throw StateError(QStringLiteral("Bu barkodla kayıtlı başka bir ürün var: %1").arg(newId));
        }
        productRepoEnsureCategory(tx, product.category, now);
        const Json wanted = productRepoColumns(product);
        const Json before = loaded ? productRepoColumns(*loaded) : Json();
        QStringList sets;
        SqlArgs args;
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            const QString column = QString::fromStdString(it.key());
            // A stale form writes only what its user changed; the id always follows the target.
            if (loaded && column != u"id" && column != u"barcode" && before[it.key()] == it.value())
                continue;
            sets << column + QStringLiteral(" = ?");
            args.push_back(it.value());
        }
        if (loaded && !(product.quantity == loaded->quantity)) {
            sets << QStringLiteral("stock_quantity = stock_quantity + ?");
            args.push_back(product.quantity.toDouble() - loaded->quantity.toDouble());
        }
        sets << QStringLiteral("updated_at = ?");
        args.push_back(now);
        args.push_back(target);
        const int changed = tx.rawUpdate(
                QStringLiteral("UPDATE products SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))),
                args);
        if (changed > 0)
            writeEvent(tx, newId);
        return changed;
    });
}

int CoreNextProductRepository::renameCategory(const QString &oldName,
                                              const QString &newName,
                                              std::optional<int> vat)
{
    const QString key = TurkishNormalization::normalizeTurkish(oldName);
    const qint64 now = Clock::instance().nowMs();
    return m_database->writeTransaction(QStringLiteral("CoreNextProductRepository.renameCategory"), [&](DbExecutor &tx) {
        QStringList ids;
        for (const LegacyProduct &p : select(tx, QStringLiteral("WHERE ") + kProductActive, {})) {
            if (TurkishNormalization::normalizeTurkish(p.category) == key)
                ids << p.id;
        }
        productRepoEnsureCategory(tx, newName, now);
        const QString category = newName.trimmed();
        for (const QString &id : ids) {
            tx.rawUpdate(QStringLiteral("UPDATE products SET category_id = ?, vat_rate = "
                                        "COALESCE(?, vat_rate), updated_at = ? WHERE id = ?"),
                         { category.isEmpty() ? Json() : Json(category), vat ? Json(*vat) : Json(),
                           now, id });
            writeEvent(tx, id);
        }
        return static_cast<int>(ids.size());
    });
}

bool CoreNextProductRepository::exists(const QString &id)
{
    const QString key = id.trimmed();
    return !m_database->executor()
                    .rawQuery(QStringLiteral("SELECT id FROM products WHERE (id = ? OR barcode = ?) "
                                             "AND is_deleted = 0 LIMIT 1"),
                              { key, key })
                    .empty();
}

std::optional<LegacyProduct> CoreNextProductRepository::findById(const QString &id)
{
    const QString key = id.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    const QList<LegacyProduct> found
            = select(m_database->executor(),
                     QStringLiteral("WHERE (p.id = ? OR p.barcode = ?) AND p.is_deleted = 0 LIMIT 1"),
                     { key, key });
    if (found.isEmpty())
        return std::nullopt;
    return found.front();
}

std::optional<LegacyProduct> CoreNextProductRepository::getByBarcode(const QString &barcode)
{
    return findById(barcode);
}

QList<LegacyProduct> CoreNextProductRepository::findAll()
{
    return select(m_database->executor(),
                  QStringLiteral("WHERE ") + kProductActive
                          + QStringLiteral(" ORDER BY p.name COLLATE NOCASE ASC"),
                  {});
}

QList<LegacyProduct> CoreNextProductRepository::searchByName(const QString &query)
{
    const QString text = query.trimmed();
    if (text.isEmpty())
        return {};
    return select(m_database->executor(),
                  QStringLiteral("WHERE %1 AND (%2%3 OR p.barcode%3 OR p.id%3) ORDER BY p.name "
                                 "COLLATE NOCASE ASC LIMIT 100")
                          .arg(kProductActive, repo_rows::foldedSql(QStringLiteral("p.name")),
                               like::kEscapedLike),
                  { like::containsPattern(TurkishNormalization::normalizeTurkish(text)),
                    like::containsPattern(text), like::containsPattern(text) });
}

void CoreNextProductRepository::moveStock(const QString &productId, double delta)
{
    const QString id = productId.trimmed();
    const qint64 now = Clock::instance().nowMs();
    // The stock moves inside the statement, so a sale written meanwhile is not lost; the event
    // lets the server learn the new figure instead of the next pull undoing it.
    m_database->writeTransaction(QStringLiteral("CoreNextProductRepository.moveStock"), [&](DbExecutor &tx) {
        if (tx.rawUpdate(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ?, "
                                        "updated_at = ? WHERE id = ?"),
                         { delta, now, id })
            > 0)
            writeEvent(tx, id);
    });
}

void CoreNextProductRepository::decreaseStock(const QString &productId, double quantity)
{
    moveStock(productId, -quantity);
}

void CoreNextProductRepository::increaseStock(const QString &productId, double quantity)
{
    moveStock(productId, quantity);
}

QList<LegacyProduct> CoreNextProductRepository::getLowStockProducts(int threshold)
{
    return select(m_database->executor(),
                  QStringLiteral("WHERE ") + kProductActive
                          + QStringLiteral(" AND p.stock_quantity <= ? ORDER BY p.stock_quantity ASC"),
                  { threshold });
}

QStringList CoreNextProductRepository::getCategories()
{
    QStringList names;
    for (const Json &row : m_database->executor().rawQuery(
                 QStringLiteral("SELECT DISTINCT COALESCE(c.name, p.category_id) as cat_name FROM "
                                "products p LEFT JOIN categories c ON p.category_id = c.id WHERE ")
                         + kProductActive
                         + QStringLiteral(" AND p.category_id IS NOT NULL AND p.category_id != '' "
                                          "ORDER BY cat_name COLLATE NOCASE ASC"),
                 {})) {
        const QString name = repo_rows::text(row, "cat_name");
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

ProductInventorySummary CoreNextProductRepository::getInventorySummary()
{
    // The stock value is at purchase price where there is one, as the contract reports it.
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COUNT(*) AS product_count, COALESCE(SUM(stock_quantity), 0) AS "
                           "total_quantity, COALESCE(SUM(CAST(stock_quantity AS REAL) * "
                           "CAST(COALESCE(NULLIF(cost_price_cents, 0), price_cents) AS REAL)), 0) "
                           "AS total_value_cents, COALESCE(SUM(CASE WHEN stock_quantity <= "
                           "critical_threshold THEN 1 ELSE 0 END), 0) AS critical_count FROM "
                           "products WHERE is_deleted = 0 AND is_active = 1"),
            {});
    ProductInventorySummary summary;
    if (rows.empty())
        return summary;
    const Json &row = rows.front();
    summary.productCount = repo_rows::integer(row, "product_count");
    const auto quantity = row.find("total_quantity");
    if (quantity != row.end() && quantity->is_number_integer())
        summary.totalQuantity = Number(quantity->get<qint64>());
    else
        summary.totalQuantity = Number(repo_rows::real(row, "total_quantity", 0.0));
    summary.stockValue = repo_rows::real(row, "total_value_cents", 0.0) / 100.0;
    summary.criticalCount = repo_rows::integer(row, "critical_count");
    return summary;
}

QList<LegacyProduct> CoreNextProductRepository::findFiltered(const std::optional<QString> &category,
                                                             int limit,
                                                             int offset,
                                                             const std::optional<QString> &query,
                                                             const std::optional<QString> &stockFilter,
                                                             const std::optional<QString> &sortBy)
{
    QStringList conditions { kProductActive };
    SqlArgs args;
    const QString text = query.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        conditions << QStringLiteral("(%1%2 OR p.barcode%2 OR p.id%2)")
                              .arg(repo_rows::foldedSql(QStringLiteral("p.name")), like::kEscapedLike);
        args.push_back(like::containsPattern(TurkishNormalization::normalizeTurkish(text)));
        args.push_back(like::containsPattern(text));
        args.push_back(like::containsPattern(text));
    }
    const QString wantedCategory = category.value_or(QString()).trimmed();
    if (!wantedCategory.isEmpty() && category != QStringLiteral("Tümü")) {
        conditions << QStringLiteral("(p.category_id = ? OR c.name = ?)");
        args.push_back(wantedCategory);
        args.push_back(wantedCategory);
    }
    const QString filter = stockFilter.value_or(QString());
    if (filter == u"low" || filter == u"critical")
        conditions << QStringLiteral("p.stock_quantity <= p.critical_threshold");
    else if (filter == u"out")
        conditions << QStringLiteral("p.stock_quantity <= 0");
    else if (filter == u"in_stock")
        conditions << QStringLiteral("p.stock_quantity > 0");
    const QString sort = sortBy.value_or(QString());
    QString order = QStringLiteral("p.name COLLATE NOCASE ASC");
    if (sort == u"price_asc")
        order = QStringLiteral("p.price_cents ASC");
    else if (sort == u"price_desc")
        order = QStringLiteral("p.price_cents DESC");
    else if (sort == u"stock_asc")
        order = QStringLiteral("p.stock_quantity ASC");
    else if (sort == u"stock_desc")
        order = QStringLiteral("p.stock_quantity DESC");
    else if (sort == u"name_desc")
        order = QStringLiteral("p.name COLLATE NOCASE DESC");
    return select(m_database->executor(),
                  QStringLiteral("WHERE %1 ORDER BY %2 LIMIT %3 OFFSET %4")
                          .arg(conditions.join(QStringLiteral(" AND ")), order)
                          .arg(std::max(limit, 0))
                          .arg(std::max(offset, 0)),
                  args);
}

} // namespace korvane::core_next
