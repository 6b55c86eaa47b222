#pragma once

#include "domain/models/report_models.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <QDateTime>
#include <QString>

namespace korvane::sql {

// The local calendar day ("2024-05-13") of a stored time in `column`: epoch milliseconds (an
// integer, or its digits as text) and UTC text ending in "Z" are taken in the workstation's
// zone, any other text is local time as stored. No index serves it, so a period scans its table.
QString localDayKey(const QString &column);
// The stored time as local date and time text, the same three storage forms as localDayKey.
QString localDateTime(const QString &column);

// A sale that counts as revenue: not cancelled, "iptal" or refund, not a REF- receipt, not
// deleted. `alias` qualifies the columns ("s" gives "s.status"), empty for none.
QString countedSale(const QString &alias = {});
// An order that is neither deleted nor cancelled, delivered or not.
QString liveOrder(const QString &alias = {});

// The day key of a period bound: its local date.
QString dayKey(const QDateTime &when);
// Appends the start and end day keys of `range`, for one "BETWEEN ? AND ?".
void bindPeriod(SqlArgs &args, const QDateTime &start, const QDateTime &end);
inline void bindPeriod(SqlArgs &args, const DateRange &range)
{
    bindPeriod(args, range.start, range.end);
}

} // namespace korvane::sql
