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

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <optional>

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

// The sale columns the readers below take, by position.
const QString kSaleRepoColumns = QStringLiteral(
        "SELECT id, customer_id, total_cents, paid_cents, discount_cents, status, created_at, "
        "idempotency_key FROM sales ");

// repo_rows' readings, taken from the stepped statement's column: building each row as a Json
// map first and searching it by name cost more than the statements themselves.
QString saleRepoText(SQLite::Statement &row, int i)
{
    const SQLite::Column column = row.getColumn(i);
    switch (column.getType()) {
    case SQLITE_TEXT:
        return QString::fromUtf8(column.getText(), column.getBytes());
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromStdString(sql::readValue(row, i).dump());
    }
}

qint64 saleRepoInteger(SQLite::Statement &row, int i, qint64 fallback = 0)
{
    const SQLite::Column column = row.getColumn(i);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return qint64(column.getInt64());
    case SQLITE_FLOAT:
        return static_cast<qint64>(column.getDouble());
    default:
        return fallback;
    }
}

double saleRepoReal(SQLite::Statement &row, int i, double fallback)
{
    const SQLite::Column column = row.getColumn(i);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return double(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    default:
        return fallback;
    }
}

double saleRepoLira(SQLite::Statement &row, int i)
{
    return static_cast<double>(saleRepoInteger(row, i)) / 100.0;
}

// A line's columns, by position, with its product's sale type and unit.
const QString kSaleRepoLineSql = QStringLiteral(
        "SELECT si.id, si.sale_id, si.product_id, si.barcode, si.product_name, "
        "si.unit_price_cents, si.quantity, si.total_cents, si.discount_cents, si.vat_rate, "
        "p.sale_type, p.unit FROM sale_items si LEFT JOIN products p ON p.id = si.product_id "
        "WHERE si.sale_id IN (%1)");

// A text column's bytes, without a copy; a value of another storage class has none.
std::optional<QByteArrayView> saleRepoBytes(SQLite::Statement &row, int i)
{
    const SQLite::Column column = row.getColumn(i);
    if (column.getType() != SQLITE_TEXT)
        return std::nullopt;
    const char *text = column.getText();
    return QByteArrayView(text, column.getBytes());
}

// A column read once for the words it is compared with: its bytes when it holds text.
struct SaleRepoWord
{
    SaleRepoWord(SQLite::Statement &row, int i)
        : row(row)
        , i(i)
    {
        const SQLite::Column column = row.getColumn(i);
        const int type = column.getType();
        null = type == SQLITE_NULL;
        if (type == SQLITE_TEXT) {
            const char *text = column.getText();
            bytes = QByteArrayView(text, column.getBytes());
        }
    }

    // Whether the column is `word` as saleRepoText reads it; a byte the UTF-8 decoding would
    // replace is never one of a word's.
    bool is(QByteArrayView word) const
    {
        if (bytes)
            return *bytes == word;
        return !null && saleRepoText(row, i) == QLatin1StringView(word);
    }

    SQLite::Statement &row;
    int i;
    bool null = false;
    std::optional<QByteArrayView> bytes;
};

// The legacy line map, its keys in the order the legacy contract gives them. Weighed lines hold
// grams; the legacy contract counts them in kilograms, as the cart sold them. `units` keeps the
// legacy word of each product unit met, as a page's lines share a handful of them.
Json saleRepoLineMap(SQLite::Statement &row, const Json &saleId, QHash<QByteArray, Json> &units)
{
    const SaleRepoWord unit(row, 11);
    const bool weighed = SaleRepoWord(row, 10).is("weighed") || unit.is("kg") || unit.is("gram");
    Json line = Json::object();
    // Filled in place: each key is new, so the map's search for it on insertion is not needed.
    auto &fields = line.get_ref<Json::object_t &>();
    fields.reserve(12);
    const auto put = [&fields](const char *key, Json value) {
        fields.emplace_back(key, std::move(value));
    };
    put("id", sql::readValue(row, 0));
    put("sale_id", saleId);
    put("product_id", sql::readValue(row, 2));
    put("barcode", sql::readValue(row, 3));
    put("product_name", sql::readValue(row, 4));
    put("unit_price", saleRepoLira(row, 5));
    const double stored = saleRepoReal(row, 6, 1.0);
    put("quantity", weighed ? stored / 1000.0 : stored);
    put("subtotal", saleRepoLira(row, 7));
    put("discount_amount", saleRepoLira(row, 8));
    put("vat_rate", row.isColumnNull(9) ? Json(20) : sql::readValue(row, 9));
    put("is_weighed", weighed);
    if (weighed) {
        put("unit", LineUnit::kilogram());
    } else if (!unit.null) {
        if (!unit.bytes) {
            put("unit", legacyUnitFromCore(saleRepoText(row, 11)));
        } else {
            const QByteArrayView bytes = *unit.bytes;
            auto known = units.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
            if (known == units.cend())
                known = units.insert(bytes.toByteArray(),
                                     Json(legacyUnitFromCore(saleRepoText(row, 11))));
            put("unit", *known);
        }
    }
    return line;
}

// What a sale's payment rows say of its method: their number and the first one's type.
struct SaleRepoPayments
{
    int count = 0;
    QString firstType;

    QString method() const
    {
        if (count >= 2)
            return QStringLiteral("mixed");
        if (count == 1 && !firstType.isEmpty())
            return firstType;
        return QStringLiteral("cash");
    }
};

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
    const QList<SaleEntity> found
            = readSales(QStringLiteral("WHERE ") + where + QStringLiteral(" LIMIT 1"), args);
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
    return readSales(QStringLiteral("ORDER BY created_at DESC"), {});
}

QList<SaleEntity> CoreNextSaleRepository::getSalesByDateRange(const QDateTime &start,
                                                              const QDateTime &end)
{
    return readSales(
            QStringLiteral("WHERE created_at >= ? AND created_at <= ? ORDER BY created_at DESC"),
            { start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch() });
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
    return readSales(QStringLiteral("%1ORDER BY created_at DESC LIMIT %2 OFFSET %3")
                             .arg(where)
                             .arg(std::max(limit, 0))
                             .arg(std::max(offset, 0)),
                     args);
}

QList<SaleEntity> CoreNextSaleRepository::readSales(const QString &tail, const SqlArgs &args)
{
    DbExecutor &db = m_database->executor();
    QList<SaleEntity> result;
    db.rawQueryEach(kSaleRepoColumns + tail, args, [&result](SQLite::Statement &row, qsizetype index) {
        if (index == 0) // read again from the start
            result.clear();
        SaleEntity sale;
        sale.id = saleRepoText(row, 0);
        sale.customerId = saleRepoText(row, 1);
        sale.totalAmount = saleRepoLira(row, 2);
        sale.paidAmount = saleRepoLira(row, 3);
        sale.discountAmount = saleRepoLira(row, 4);
        const QString status = saleRepoText(row, 5).toLower();
        sale.status = status.isEmpty() ? QStringLiteral("completed") : status;
        sale.createdAt = row.isColumnNull(6) ? Clock::instance().now()
                                             : readRowTime(sql::readValue(row, 6));
        if (!row.isColumnNull(7))
            sale.idempotencyKey = saleRepoText(row, 7);
        sale.isSynced = 0;
        result << std::move(sale);
    });
    if (result.isEmpty())
        return result;

    // Each sale by the UTF-8 of its id, which is what its lines' and payments' rows hold: the
    // rows are matched to their sales without decoding each one's sale id.
    QHash<QByteArray, qsizetype> at;
    at.reserve(result.size());
    QList<Json> saleIds;
    saleIds.reserve(result.size());
    QStringList ids;
    ids.reserve(result.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        at.insert(result[i].id.toUtf8(), i);
        saleIds << Json(result[i].id);
        ids << result[i].id;
    }
    const auto saleOf = [&at](SQLite::Statement &row, int column) -> std::optional<qsizetype> {
        const std::optional<QByteArrayView> bytes = saleRepoBytes(row, column);
        if (!bytes)
            return std::nullopt; // only a text equals the text id the row was selected by
        const auto sale = at.constFind(QByteArray::fromRawData(bytes->data(), bytes->size()));
        return sale == at.cend() ? std::nullopt : std::optional(*sale);
    };
    QHash<QByteArray, Json> units;
    QList<SaleRepoPayments> payments(result.size());
    // No ORDER BY: the sale index gives each sale's rows in the order they were written, and
    // ordering by rowid would make SQLite walk the whole table instead.
    for (qsizetype from = 0; from < ids.size(); from += kEnrichChunk) {
        const QStringList chunk = ids.mid(from, kEnrichChunk);
        SqlArgs chunkArgs;
        const QString marks = saleRepoMarks(chunk, chunkArgs);
        // Kept apart until the statement is done, as a read begun again starts from its first row.
        QList<std::pair<qsizetype, Json>> lines;
        db.rawQueryEach(kSaleRepoLineSql.arg(marks), chunkArgs,
                        [&](SQLite::Statement &row, qsizetype index) {
                            if (index == 0)
                                lines.clear();
                            if (const std::optional<qsizetype> sale = saleOf(row, 1))
                                lines.emplaceBack(*sale, saleRepoLineMap(row, saleIds[*sale], units));
                        });
        for (auto &[sale, line] : lines)
            result[sale].items << std::move(line);
        QList<std::pair<qsizetype, QString>> types;
        db.rawQueryEach(QStringLiteral("SELECT sale_id, payment_type FROM sale_payments WHERE "
                                       "sale_id IN (%1)")
                                .arg(marks),
                        chunkArgs, [&](SQLite::Statement &row, qsizetype index) {
                            if (index == 0)
                                types.clear();
                            if (const std::optional<qsizetype> sale = saleOf(row, 0))
                                types.emplaceBack(*sale, saleRepoText(row, 1));
                        });
        for (auto &[sale, type] : types) {
            SaleRepoPayments &paid = payments[sale];
            if (paid.count++ == 0)
                paid.firstType = std::move(type);
        }
    }
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].paymentMethod = payments[i].method();
    return result;
}

} // namespace korvane::core_next
