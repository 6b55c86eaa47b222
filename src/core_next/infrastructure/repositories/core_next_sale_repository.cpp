#include "core_next/infrastructure/repositories/core_next_sale_repository.h"

#include "core_next/domain/models/core_next_records.h"
#include "core_next/domain/models/core_product_units.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"
#include "domain/models/core_next_sale_requests.h"
#include "domain/utils/line_unit.h"
#include "infrastructure/repositories/like_pattern.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QHash>

namespace korvane::core_next {
namespace {

// The method the payment rows give, as the legacy sale's payment method.
const QString kSaleRepoMethodSql = QStringLiteral(
        "(CASE WHEN (SELECT COUNT(*) FROM sale_payments sp WHERE sp.sale_id = sales.id) >= 2 "
        "THEN 'mixed' ELSE COALESCE((SELECT sp.payment_type FROM sale_payments sp WHERE "
        "sp.sale_id = sales.id LIMIT 1), 'cash') END)");

QString saleRepoMarks(const QStringList &ids, SqlArgs &args)
{
    QStringList marks;
    for (const QString &id : ids) {
        marks << QStringLiteral("?");
        args.push_back(id);
    }
    return marks.join(u',');
}

// Weighed lines hold grams; the legacy contract counts them in kilograms, as the cart sold them.
bool saleRepoLineWeighed(const Json &line)
{
    const QString saleType = repo_rows::text(line, "product_sale_type");
    const QString unit = repo_rows::text(line, "product_unit");
    return saleType == u"weighed" || unit == u"kg" || unit == u"gram";
}

Json saleRepoLineMap(const Json &row)
{
    const bool weighed = saleRepoLineWeighed(row);
    Json line = Json::object();
    line["id"] = row.value("id", Json());
    line["sale_id"] = repo_rows::text(row, "sale_id");
    line["product_id"] = row.value("product_id", Json());
    line["barcode"] = row.value("barcode", Json());
    line["product_name"] = row.value("product_name", Json());
    line["unit_price"] = static_cast<double>(repo_rows::integer(row, "unit_price_cents")) / 100.0;
    const double stored = repo_rows::real(row, "quantity", 1.0);
    line["quantity"] = weighed ? stored / 1000.0 : stored;
    line["subtotal"] = static_cast<double>(repo_rows::integer(row, "total_cents")) / 100.0;
    line["discount_amount"] = static_cast<double>(repo_rows::integer(row, "discount_cents")) / 100.0;
    line["vat_rate"] = row.contains("vat_rate") && !row["vat_rate"].is_null() ? row["vat_rate"]
                                                                                : Json(20);
    line["is_weighed"] = weighed;
    if (!row.value("product_unit", Json()).is_null() || weighed)
        line["unit"] = weighed ? LineUnit::kilogram()
                               : legacyUnitFromCore(repo_rows::text(row, "product_unit"));
    return line;
}

QString saleRepoMethodOf(const QList<Json> &payments)
{
    if (payments.size() >= 2)
        return QStringLiteral("mixed");
    if (payments.size() == 1) {
        const QString type = repo_rows::text(payments.front(), "payment_type");
        return type.isEmpty() ? QStringLiteral("cash") : type;
    }
    return QStringLiteral("cash");
}

} // namespace

CoreNextSaleRepository::CoreNextSaleRepository(std::shared_ptr<CoreAppDatabase> database)
    : m_database(std::move(database))
{ }

std::shared_ptr<CoreNextSaleRepository>
CoreNextSaleRepository::fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database)
{
    return std::make_shared<CoreNextSaleRepository>(std::move(database));
}

qint64 CoreNextSaleRepository::count()
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM sales"), {});
    return rows.empty() ? 0 : repo_rows::integer(rows.front(), "count");
}

qint64 CoreNextSaleRepository::create(const SaleEntity &)
{
    throw UnsupportedOperationError(
            QStringLiteral("Yazma işlemleri CoreCheckoutUseCase üzerinden yapılmalıdır."));
}

qint64 CoreNextSaleRepository::update(const SaleEntity &)
{
    throw UnsupportedOperationError(
            QStringLiteral("Satış güncellemesi CoreNext Sale Engine üzerinden yönetilmelidir."));
}

bool CoreNextSaleRepository::exists(const QString &id)
{
    return !m_database->executor()
                    .rawQuery(QStringLiteral("SELECT id FROM sales WHERE id = ? LIMIT 1"), { id })
                    .empty();
}

std::optional<SaleEntity> CoreNextSaleRepository::first(const QString &where, const SqlArgs &args)
{
    const QList<SaleEntity> found = enrichSales(m_database->executor().rawQuery(
            QStringLiteral("SELECT * FROM sales WHERE ") + where + QStringLiteral(" LIMIT 1"), args));
    if (found.isEmpty())
        return std::nullopt;
    return found.front();
}

std::optional<SaleEntity> CoreNextSaleRepository::findById(const QString &id)
{
    return first(QStringLiteral("id = ?"), { id });
}

std::optional<QString> CoreNextSaleRepository::findCustomerId(const QString &id)
{
    const Rows rows = m_database->executor().rawQuery(
            QStringLiteral("SELECT customer_id FROM sales WHERE id = ? LIMIT 1"), { id });
    if (rows.empty())
        return std::nullopt;
    return repo_rows::text(rows.front(), "customer_id");
}

std::optional<SaleEntity> CoreNextSaleRepository::findByIdempotencyKey(const QString &key)
{
    return first(QStringLiteral("idempotency_key = ?"), { key });
}

QList<SaleEntity> CoreNextSaleRepository::findAll()
{
    return enrichSales(m_database->executor().rawQuery(
            QStringLiteral("SELECT * FROM sales ORDER BY created_at DESC"), {}));
}

QList<SaleEntity> CoreNextSaleRepository::getSalesByDateRange(const QDateTime &start,
                                                              const QDateTime &end)
{
    return enrichSales(m_database->executor().rawQuery(
            QStringLiteral("SELECT * FROM sales WHERE created_at >= ? AND created_at <= ? ORDER BY "
                           "created_at DESC"),
            { start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch() }));
}

QList<SaleEntity> CoreNextSaleRepository::getTodaySales()
{
    const QDate today = Clock::instance().now().date();
    return getSalesByDateRange(QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59, 999)));
}

double CoreNextSaleRepository::getTodayRevenue()
{
    double revenue = 0.0;
    for (const SaleEntity &sale : getTodaySales())
        revenue += sale.totalAmount;
    return revenue;
}

QStringList CoreNextSaleRepository::findIdsContaining(const QString &part, int limit)
{
    QStringList ids;
    for (const Json &row : m_database->executor().rawQuery(
                 QStringLiteral("SELECT id FROM sales WHERE id%1 ORDER BY created_at DESC LIMIT ?")
                         .arg(like::kEscapedLike),
                 { like::containsPattern(part.trimmed()), std::max(limit, 0) }))
        ids << repo_rows::text(row, "id");
    return ids;
}

QList<SaleEntity> CoreNextSaleRepository::findFiltered(int limit,
                                                       int offset,
                                                       const std::optional<QString> &paymentMethod,
                                                       const std::optional<QString> &query,
                                                       const std::optional<QString> &status)
{
    QStringList conditions;
    SqlArgs args;
    const QString text = query.value_or(QString());
    if (!text.isEmpty()) {
        conditions << QStringLiteral("(id%1 OR receipt_no%1)").arg(like::kEscapedLike);
        args.push_back(like::containsPattern(text));
        args.push_back(like::containsPattern(text));
    }
    if (status && !status->isEmpty()) {
        conditions << QStringLiteral("LOWER(status) = ?");
        args.push_back(status->toLower());
    }
    // The counter's method names become the payment types the rows hold; "debt" is every sale
    // that left something on the customer's account.
    const QString method = paymentMethod.value_or(QString()).trimmed().toLower();
    if (method == u"debt" || method == u"veresiye" || method == u"on_account" || method == u"credit") {
        conditions << QStringLiteral("debt_cents > 0");
    } else if (!method.isEmpty()) {
        QString type = method;
        if (method == u"card" || method == u"credit_card" || method == u"kart")
            type = QStringLiteral("creditcard");
        else if (method == u"karma")
            type = QStringLiteral("mixed");
        else if (method == u"bank_transfer" || method == u"havale" || method == u"eft")
            type = QStringLiteral("banktransfer");
        conditions << QStringLiteral("LOWER(%1) = ?").arg(kSaleRepoMethodSql);
        args.push_back(type);
    }
    const QString where = conditions.isEmpty()
            ? QString()
            : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND ")) + u' ';
    return enrichSales(m_database->executor().rawQuery(
            QStringLiteral("SELECT * FROM sales %1ORDER BY created_at DESC LIMIT %2 OFFSET %3")
                    .arg(where)
                    .arg(std::max(limit, 0))
                    .arg(std::max(offset, 0)),
            args));
}

QList<SaleEntity> CoreNextSaleRepository::enrichSales(const Rows &sales)
{
    QList<SaleEntity> result;
    if (sales.empty())
        return result;
    QStringList ids;
    for (const Json &row : sales)
        ids << repo_rows::text(row, "id");

    QHash<QString, QList<Json>> linesBySale;
    QHash<QString, QList<Json>> paymentsBySale;
    DbExecutor &db = m_database->executor();
    // No ORDER BY: the sale index gives each sale's rows in the order they were written, and
    // ordering by rowid would make SQLite walk the whole table instead.
    for (qsizetype from = 0; from < ids.size(); from += kEnrichChunk) {
        const QStringList chunk = ids.mid(from, kEnrichChunk);
        SqlArgs args;
        const QString marks = saleRepoMarks(chunk, args);
        for (const Json &row : db.rawQuery(
                     QStringLiteral("SELECT si.*, p.sale_type AS product_sale_type, p.unit AS "
                                    "product_unit FROM sale_items si LEFT JOIN products p ON p.id = "
                                    "si.product_id WHERE si.sale_id IN (%1)")
                             .arg(marks),
                     args))
            linesBySale[repo_rows::text(row, "sale_id")] << saleRepoLineMap(row);
        for (const Json &row : db.rawQuery(
                     QStringLiteral("SELECT * FROM sale_payments WHERE sale_id IN (%1)")
                             .arg(marks),
                     args))
            paymentsBySale[repo_rows::text(row, "sale_id")] << row;
    }

    for (const Json &row : sales) {
        SaleEntity sale;
        sale.id = repo_rows::text(row, "id");
        sale.customerId = repo_rows::text(row, "customer_id");
        sale.totalAmount = static_cast<double>(repo_rows::integer(row, "total_cents")) / 100.0;
        sale.paidAmount = static_cast<double>(repo_rows::integer(row, "paid_cents")) / 100.0;
        sale.discountAmount = static_cast<double>(repo_rows::integer(row, "discount_cents")) / 100.0;
        sale.paymentMethod = saleRepoMethodOf(paymentsBySale.value(sale.id));
        const QString status = repo_rows::text(row, "status").toLower();
        sale.status = status.isEmpty() ? QStringLiteral("completed") : status;
        const auto created = row.find("created_at");
        sale.createdAt = created == row.end() || created->is_null() ? Clock::instance().now()
                                                                     : readRowTime(*created);
        sale.items = linesBySale.value(sale.id);
        const auto key = row.find("idempotency_key");
        if (key != row.end() && !key->is_null())
            sale.idempotencyKey = repo_rows::text(row, "idempotency_key");
        sale.isSynced = 0;
        result << std::move(sale);
    }
    return result;
}

} // namespace korvane::core_next
