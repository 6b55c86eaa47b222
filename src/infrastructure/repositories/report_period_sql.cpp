#include "infrastructure/repositories/report_period_sql.h"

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
    return QStringLiteral("(CASE WHEN %2 "
                          "THEN datetime(CAST(%1 AS INTEGER) / 1000, 'unixepoch', 'localtime') "
                          "WHEN substr(%1, -1) = 'Z' THEN datetime(%1, 'localtime') "
                          "ELSE %1 END)")
            .arg(column, epochMsCondition(column));
}

namespace {

QString reportColumnPrefix(const QString &alias)
{
    return alias.isEmpty() ? QString() : alias + QLatin1Char('.');
}

} // namespace

QString countedSale(const QString &alias)
{
    return QStringLiteral("(LOWER(COALESCE(%1status, '')) NOT IN ('cancelled', 'iptal', 'refund') "
                          "AND (%1receipt_no IS NULL OR %1receipt_no NOT LIKE 'REF-%') "
                          "AND (%1is_deleted IS NULL OR %1is_deleted = 0))")
            .arg(reportColumnPrefix(alias));
}

QString liveOrder(const QString &alias)
{
    return QStringLiteral("((%1is_deleted IS NULL OR %1is_deleted = 0) "
                          "AND LOWER(COALESCE(%1status, '')) NOT IN ('cancelled', 'iptal'))")
            .arg(reportColumnPrefix(alias));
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
