#include "infrastructure/repositories/report_period_sql.h"

#include "config/turkish_normalization.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <exception>

namespace korvane::sql {

namespace {

// A TEXT column stores an integer written into it as its digits, so epoch milliseconds may come
// back as text; no ISO time is digits only.
QString epochMsCondition(const QString &column)
{
    return QStringLiteral("(typeof(%1) = 'integer' OR (typeof(%1) = 'text' AND %1 <> '' "
                          "AND %1 NOT GLOB '*[^0-9]*'))")
            .arg(column);
}

} // namespace

QString localDayKey(const QString &column)
{
    return QStringLiteral("(CASE WHEN %2 "
                          "THEN substr(datetime(CAST(%1 AS INTEGER) / 1000, 'unixepoch', "
                          "'localtime'), 1, 10) "
                          "WHEN substr(%1, -1) = 'Z' "
                          "THEN substr(datetime(%1, 'localtime'), 1, 10) "
                          "ELSE substr(%1, 1, 10) END)")
            .arg(column, epochMsCondition(column));
}

QString localDateTime(const QString &column)
{
    // In the form local text is stored in ("2024-05-13T09:30:00.000"), so the three forms of a
    // time also sort by the moment they stand for.
    return QStringLiteral("(CASE WHEN %2 "
                          "THEN strftime('%Y-%m-%dT%H:%M:%f', CAST(%1 AS INTEGER) / 1000.0, "
                          "'unixepoch', 'localtime') "
                          "WHEN substr(%1, -1) = 'Z' "
                          "THEN strftime('%Y-%m-%dT%H:%M:%f', %1, 'localtime') "
                          "ELSE %1 END)")
            .arg(column, epochMsCondition(column));
}

namespace {

QString reportColumnPrefix(const QString &alias)
{
    return alias.isEmpty() ? QString() : alias + QLatin1Char('.');
}

} // namespace

QString statusKey(const QString &column)
{
    return QStringLiteral("TRIM(%1)")
            .arg(QString::fromStdString(ProductSearchIndex::foldedSql(column.toStdString())));
}

QString orderStatusIn(const QString &column, std::initializer_list<OrderStatusKind> kinds)
{
    QStringList words;
    for (const OrderStatusKind kind : kinds) {
        // Fixed words of the program's own table, folded as the key is: safe to write in.
        for (const QString &word : orderStatusWords(kind))
            words << QLatin1Char('\'') + TurkishNormalization::normalizeTurkish(word)
                            + QLatin1Char('\'');
    }
    return QStringLiteral("%1 IN (%2)").arg(statusKey(column), words.join(QStringLiteral(", ")));
}

QString countedSale(const QString &alias)
{
    const QString prefix = reportColumnPrefix(alias);
    return QStringLiteral("(%2 NOT IN ('cancelled', 'iptal', 'refund') "
                          "AND (%1receipt_no IS NULL OR %1receipt_no NOT LIKE 'REF-%') "
                          "AND (%1is_deleted IS NULL OR %1is_deleted = 0))")
            .arg(prefix, statusKey(prefix + QStringLiteral("status")));
}

QString liveOrder(const QString &alias)
{
    const QString prefix = reportColumnPrefix(alias);
    return QStringLiteral("((%1is_deleted IS NULL OR %1is_deleted = 0) "
                          "AND %2 NOT IN ('cancelled', 'iptal'))")
            .arg(prefix, statusKey(prefix + QStringLiteral("status")));
}

QString paidAtSale(const QString &alias)
{
    const QString prefix = reportColumnPrefix(alias);
    return QStringLiteral("MAX(0, COALESCE(%1paid_amount, 0) - COALESCE((SELECT SUM(COALESCE("
                          "later.paid_amount, later.amount)) FROM financial_transactions later "
                          "WHERE later.reference_id = %1id "
                          "AND later.type IN ('payment', 'collection') "
                          "AND (later.is_deleted IS NULL OR later.is_deleted = 0)), 0))")
            .arg(prefix);
}

QString saleRefunds(const QString &saleAmount)
{
    return QStringLiteral("SELECT LOWER(COALESCE(refund_method, 'cash')) AS method, amount, "
                          "created_at FROM refunds WHERE %1 NOT IN ('cancelled', 'iptal') "
                          "UNION ALL "
                          "SELECT LOWER(COALESCE(payment_method, 'cash')), ABS(%2), created_at "
                          "FROM sales WHERE (%3 = 'refund' OR receipt_no LIKE 'REF-%') "
                          "AND (is_deleted IS NULL OR is_deleted = 0) "
                          "AND id NOT IN (SELECT id FROM refunds WHERE id IS NOT NULL)")
            .arg(statusKey(QStringLiteral("status")),
                 saleAmount,
                 statusKey(QStringLiteral("status")));
}

Rows firstAnsweringForm(ReportReader &reader,
                        std::initializer_list<QString> forms,
                        const SqlArgs &args)
{
    std::exception_ptr last;
    for (const QString &form : forms) {
        try {
            return reader.rawQuery(form, args);
        } catch (...) {
            last = std::current_exception();
        }
    }
    std::rethrow_exception(last);
}

QString dayKey(const QDateTime &when)
{
    return when.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void bindPeriod(SqlArgs &args, const QDateTime &start, const QDateTime &end)
{
    args.push_back(dayKey(start));
    args.push_back(dayKey(end));
}

} // namespace korvane::sql
