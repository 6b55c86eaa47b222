#include "infrastructure/repositories/sqlite_sale_repository.h"

#include "config/id_shortener.h"
#include "config/turkish_normalization.h"
#include "domain/models/row_fields.h"
#include "domain/utils/line_amount.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/repositories/like_pattern.h"
#include "infrastructure/repositories/line_unit_sql.h"
#include "infrastructure/repositories/sql_placeholders.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"

#include <QHash>

namespace korvane {
namespace {

const QString kSales = QStringLiteral("sales");
const QString kLines = QStringLiteral("sale_items");
const QString kLiveSale = QStringLiteral("(is_deleted = 0 OR is_deleted IS NULL)");
// Appended to a line's columns: the sum of what its returns took back, 0 when none.
const QString kReturnedQuantity
        = QStringLiteral(", COALESCE((SELECT SUM(ri.quantity) FROM refund_items ri WHERE "
                         "ri.sale_item_id = si.id), 0) AS refunded_quantity");

QString saleFolded(const char *column)
{
    return QString::fromStdString(ProductSearchIndex::foldedSql(column));
}

void putMinor(Json &row, const char *column, double amount)
{
    row[column] = amount;
    row[std::string(column) + "_minor"] = row::minorUnits(amount);
}

// The `sale_items` rows of the sale's items, numbered from 1 in the items' order. A line that
// already has an id (made once by the selling workstation, read back or pulled) keeps it.
std::vector<Json> lineRowsOf(const SaleEntity &sale, const QString &createdAt)
{
    std::vector<Json> rows;
    int position = 0;
    for (const Json &item : sale.items) {
        const Json &product = row::field(item, "product_id");
        if (!product.is_string())
            throw TypeError(QStringLiteral("Satış kaleminin product_id değeri metin değil: ")
                            + row::textForm(product));
        const QString productId = product.get<QString>();
        const double quantity = row::real(item, "quantity");
        const double unitPrice = row::field(item, "unit_price").is_null()
                ? row::real(item, "unitPrice")
                : row::real(item, "unit_price");
        Json line = Json::object();
        const QString given = row::text(item, "id");
        ++position;
        line["id"] = !given.isEmpty()
                ? given
                : QString(QStringLiteral("item-") + sale.id + QLatin1Char('-') + productId
                          + QLatin1Char('-') + QString::number(position));
        line["sale_id"] = sale.id;
        line["product_id"] = productId;
        line["product_name"] = row::field(item, "product_name");
        line["quantity"] = quantity;
        putMinor(line, "unit_price", unitPrice);
        // Priced by the cart's rule, so the lines add up to the sale's kuruş total.
        const Json &weighedFlag = row::field(item, "is_weighed");
        const bool weighed = weighedFlag.is_boolean() && weighedFlag.get<bool>();
        const qint64 subtotalCents = LineAmount::cents(unitPrice, quantity, weighed);
        line["subtotal"] = static_cast<double>(subtotalCents) / 100.0;
        line["subtotal_minor"] = subtotalCents;
        line["created_at"] = createdAt;
        rows.push_back(std::move(line));
    }
    return rows;
}

// Whether the stored lines are the ones the items would write: same ids, products, names,
// quantities and prices in the same order.
bool sameLines(const Rows &stored, const std::vector<Json> &wanted)
{
    if (stored.size() != wanted.size())
        return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        for (const char *key : { "id", "product_id", "product_name" }) {
            if (row::optionalText(stored[i], key) != row::optionalText(wanted[i], key))
                return false;
        }
        for (const char *key : { "quantity", "unit_price" }) {
            if (row::real(stored[i], key) != row::real(wanted[i], key))
                return false;
        }
    }
    return true;
}

// The sale's items as they travel: each with its line's id and stored figures, so every
// workstation's returns and payments name the same lines.
Json itemsOf(const SaleEntity &sale, const std::vector<Json> &lines)
{
    Json items = Json::array();
    for (qsizetype i = 0; i < sale.items.size(); ++i) {
        Json item = sale.items.at(i);
        if (std::size_t(i) < lines.size()) {
            for (auto it = lines[i].begin(); it != lines[i].end(); ++it)
                item[it.key()] = it.value();
        }
        items.push_back(std::move(item));
    }
    return items;
}

using sql::placeholders;

} // namespace

SqliteSaleRepository::SqliteSaleRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

qint64 SqliteSaleRepository::count()
{
    const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT COUNT(*) as count FROM sales"));
    return rows.empty() ? 0 : row::integer(rows.front(), "count");
}

qint64 SqliteSaleRepository::create(const SaleEntity &sale)
{
    const QString now = json::nowIso8601();
    Json header = Json::object();
    header["id"] = sale.id;
    header["customer_id"] = sale.customerId;
    header["total_amount"] = sale.totalAmount;
    header["paid_amount"] = sale.paidAmount;
    header["discount_amount"] = sale.discountAmount;
    header["payment_method"] = sale.paymentMethod;
    header["status"] = sale.status;
    header["created_at"] = row::timeText(sale.createdAt);
    header["updated_at"] = now;
    header["idempotency_key"] = row::optionalJson(sale.idempotencyKey);
    header["is_synced"] = sale.isSynced;
    header["created_by"] = row::optionalJson(sale.createdBy);
    // The number its receipt prints and the screens show, kept so that a receipt brought back
    // is found by what it reads.
    header["receipt_no"] = IdShortener::toShortId(sale.id);

    // The kuruş columns follow the lira ones, as every writer of a sale row keeps them.
    Json row = header;
    for (const char *column : { "total_amount", "paid_amount", "discount_amount" })
        row[std::string(column) + "_minor"] = row::minorUnits(header[column].get<double>());

    m_gateway->transaction([&] {
        m_gateway->insert(kSales, row);
        const std::vector<Json> lines = lineRowsOf(sale, now);
        for (const Json &line : lines)
            m_gateway->insert(kLines, line);
        Json payload = header;
        payload["items"] = itemsOf(sale, lines);
        // Sale rows are never deleted, so the one just inserted has no outbox entry yet.
        SyncOutboxV4::enqueueInserted(*m_gateway, sale.id, QStringLiteral("sale"), payload);
    });
    return 1;
}

qint64 SqliteSaleRepository::update(const SaleEntity &sale)
{
    return rewrite(sale, false);
}

qint64 SqliteSaleRepository::updateFreshSale(const SaleEntity &sale)
{
    return rewrite(sale, true);
}

qint64 SqliteSaleRepository::rewrite(const SaleEntity &sale, bool linesStored)
{
    const QString now = json::nowIso8601();
    Json header = Json::object();
    putMinor(header, "total_amount", sale.totalAmount);
    putMinor(header, "paid_amount", sale.paidAmount);
    putMinor(header, "discount_amount", sale.discountAmount);
    header["status"] = sale.status;
    header["is_synced"] = sale.isSynced;
    header["idempotency_key"] = row::optionalJson(sale.idempotencyKey);
    header["updated_at"] = now;

    m_gateway->transaction([&] {
        m_gateway->update(kSales, header, QStringLiteral("id = ?"), { sale.id });
        const std::vector<Json> lines = lineRowsOf(sale, now);
        // Refund lines refer to the stored lines and forbid deleting them; a payment leaves the
        // lines as they are, so only a real change of lines deletes and writes them again.
        if (!linesStored && !sameLines(lineRows(sale.id), lines)) {
            m_gateway->delete_(kLines, QStringLiteral("sale_id = ?"), { sale.id });
            for (const Json &line : lines)
                m_gateway->insert(kLines, line);
        }
        Json payload = sale.toMap();
        payload["items"] = itemsOf(sale, lines);
        SyncOutboxV4::enqueue(
                *m_gateway, sale.id, QStringLiteral("sale"), SyncOperation::upsert, payload);
    });
    return 1;
}

bool SqliteSaleRepository::exists(const QString &id)
{
    return !m_gateway->rawQuery(QStringLiteral("SELECT 1 FROM sales WHERE id = ? LIMIT 1"), { id })
                    .empty();
}

// With each line's returned quantity, as the lists carry it: the return dialog opened on one
// sale offers only what is left to return.
Rows SqliteSaleRepository::lineRows(const QString &saleId)
{
    Rows lines = m_gateway->rawQuery(
            line_unit_sql::selectLines(kLines, QStringLiteral("si"), kReturnedQuantity)
                    + QStringLiteral(" WHERE si.sale_id = ? ORDER BY si.rowid"),
            { saleId });
    for (Json &line : lines)
        line_unit_sql::takeUnit(line);
    return lines;
}

std::optional<SaleEntity> SqliteSaleRepository::firstWithLines(const QString &where,
                                                               const QString &value)
{
    const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT * FROM sales WHERE ") + where
                                                  + QStringLiteral(" AND ") + kLiveSale
                                                  + QStringLiteral(" LIMIT 1"),
                                          { value });
    if (rows.empty())
        return std::nullopt;
    SaleEntity sale = SaleEntity::fromMap(rows.front());
    for (Json &line : lineRows(sale.id))
        sale.items.push_back(std::move(line));
    return sale;
}

std::optional<SaleEntity> SqliteSaleRepository::findById(const QString &id)
{
    return firstWithLines(QStringLiteral("id = ?"), id);
}

std::optional<QString> SqliteSaleRepository::findCustomerId(const QString &id)
{
    const Rows rows
            = m_gateway->rawQuery(QStringLiteral("SELECT customer_id FROM sales WHERE id = ? AND ")
                                          + kLiveSale + QStringLiteral(" LIMIT 1"),
                                  { id });
    if (rows.empty())
        return std::nullopt;
    return row::text(rows.front(), "customer_id");
}

std::optional<SaleEntity> SqliteSaleRepository::findByIdempotencyKey(const QString &key)
{
    return firstWithLines(QStringLiteral("idempotency_key = ?"), key);
}

QList<SaleEntity> SqliteSaleRepository::findAll()
{
    return withLinesAndReturns(
            m_gateway->rawQuery(QStringLiteral("SELECT * FROM sales WHERE ") + kLiveSale));
}

double SqliteSaleRepository::getTodayRevenue()
{
    // Half-open, so the day's last second (23:59:59.5) counts and the next midnight does not.
    const QDate today = Clock::instance().now().date();
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT SUM(total_amount) as revenue FROM sales WHERE created_at >= ? "
                           "AND created_at < ? AND status = ? AND ")
                    + kLiveSale,
            { json::toIso8601(QDateTime(today, QTime(0, 0))),
              json::toIso8601(QDateTime(today.addDays(1), QTime(0, 0))),
              QStringLiteral("completed") });
    return rows.empty() ? 0.0 : row::real(rows.front(), "revenue");
}

QList<SaleEntity> SqliteSaleRepository::getSalesByDateRange(const QDateTime &start,
                                                            const QDateTime &end)
{
    QList<SaleEntity> sales;
    for (const Json &row : m_gateway->rawQuery(
                 QStringLiteral(
                         "SELECT * FROM sales WHERE created_at >= ? AND created_at <= ? AND ")
                         + kLiveSale + QStringLiteral(" ORDER BY created_at DESC"),
                 { json::toIso8601(start), json::toIso8601(end) })) {
        sales.push_back(SaleEntity::fromMap(row));
    }
    return sales;
}

QList<SaleEntity> SqliteSaleRepository::findFiltered(int limit,
                                                     int offset,
                                                     const std::optional<QString> &paymentMethod,
                                                     const std::optional<QString> &query,
                                                     const std::optional<QString> &status)
{
    QStringList conditions { kLiveSale };
    SqlArgs args;
    const QString text = query.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        const QString raw = like::containsPattern(text);
        const QString foldedText
                = like::containsPattern(TurkishNormalization::normalizeTurkish(text));
        const QString &likeOp = like::kEscapedLike;
        conditions.push_back(
                QStringLiteral("(id") + likeOp + QStringLiteral(" OR receipt_no") + likeOp
                + QStringLiteral(" OR ") + saleFolded("notes") + likeOp
                + QStringLiteral(" OR EXISTS (SELECT 1 FROM customers c WHERE c.id = "
                                 "sales.customer_id AND (")
                + saleFolded("c.name") + likeOp + QStringLiteral(" OR c.phone") + likeOp
                + QStringLiteral(")) OR EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = "
                                 "sales.id AND ")
                + saleFolded("si.product_name") + likeOp + QStringLiteral("))"));
        args.insert(args.end(), { raw, raw, foldedText, foldedText, raw, foldedText });
    }
    if (paymentMethod && !paymentMethod->isEmpty()) {
        conditions.push_back(QStringLiteral("LOWER(payment_method) = LOWER(?)"));
        args.push_back(*paymentMethod);
    }
    if (status && !status->isEmpty()) {
        conditions.push_back(QStringLiteral("LOWER(status) = LOWER(?)"));
        args.push_back(*status);
    }
    args.push_back(limit);
    args.push_back(offset);
    return withLinesAndReturns(m_gateway->rawQuery(
            QStringLiteral("SELECT * FROM sales WHERE ") + conditions.join(QStringLiteral(" AND "))
                    + QStringLiteral(" ORDER BY created_at DESC LIMIT ? OFFSET ?"),
            args));
}

QStringList SqliteSaleRepository::findIdsContaining(const QString &part, int limit)
{
    QStringList ids;
    for (const Json &row :
         m_gateway->rawQuery(QStringLiteral("SELECT id FROM sales WHERE ") + kLiveSale
                                     + QStringLiteral(" AND id") + like::kEscapedLike
                                     + QStringLiteral(" ORDER BY created_at DESC LIMIT ?"),
                             { like::containsPattern(part.trimmed()), limit }))
        ids << row::text(row, "id");
    return ids;
}

QList<SaleEntity> SqliteSaleRepository::withLinesAndReturns(const Rows &sales)
{
    QList<SaleEntity> result;
    if (sales.empty())
        return result;
    QStringList ids;
    for (const Json &row : sales)
        ids.push_back(row::text(row, "id"));

    QHash<QString, QList<Json>> linesBySale;
    for (qsizetype from = 0; from < ids.size(); from += kEnrichChunk) {
        SqlArgs args;
        const QString marks = placeholders(ids.mid(from, kEnrichChunk), args);
        for (Json &line : m_gateway->rawQuery(
                     line_unit_sql::selectLines(kLines, QStringLiteral("si"), kReturnedQuantity)
                             + QStringLiteral(" WHERE si.sale_id IN (") + marks + QLatin1Char(')'),
                     args)) {
            line_unit_sql::takeUnit(line);
            linesBySale[row::text(line, "sale_id")].push_back(std::move(line));
        }
    }
    for (const Json &row : sales) {
        SaleEntity sale = SaleEntity::fromMap(row);
        sale.items = linesBySale.value(sale.id);
        result.push_back(std::move(sale));
    }
    return result;
}

} // namespace korvane
