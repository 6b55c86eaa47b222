#pragma once

#include "domain/models/report_models.h"
#include "domain/utils/order_status.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>

namespace korvane {
class ReportReader;
}

namespace korvane::sql {

// The local calendar day ("2024-05-13") of a stored time in `column`: epoch milliseconds (an
// integer, or its digits as text) and UTC text ending in "Z" are taken in the workstation's
// zone, any other text is local time as stored. No index serves it, so a period scans its table.
QString localDayKey(const QString &column);
// The stored time as local date and time text in the stored local form, read from the same three
// storage forms as localDayKey; the three sort together by the moment they stand for.
QString localDateTime(const QString &column);

// A stored status as the key it is compared by: trimmed and folded the program's Turkish way,
// so "İptal", "IPTAL" and "iptal" are one key (SQLite's LOWER folds ASCII letters only).
QString statusKey(const QString &column);

// Whether the status in `column` means one of `kinds`, compared by its folded key.
QString orderStatusIn(const QString &column, std::initializer_list<OrderStatusKind> kinds);

// A sale that counts as revenue: not cancelled, "iptal" or refund, not a REF- receipt, not
// deleted. `alias` qualifies the columns ("s" gives "s.status"), empty for none.
QString countedSale(const QString &alias = {});
// An order that is neither deleted nor cancelled, delivered or not.
QString liveOrder(const QString &alias = {});

// What a sale took at the counter when it was made, in lira. A payment taken on it later (the
// sale detail's payment, a collection naming the sale) is added to its `paid_amount` and has a
// ledger row of its own, which counts on the day it was taken; so the sale's own day never moves.
QString paidAtSale(const QString &alias);

// The goods taken back, one row each with its lower-cased `method`, `amount` (lira) and
// `created_at`: the refund records that were not cancelled, and the refund sales (status refund
// or a REF- receipt) that have no record. `saleAmount` is the refund sale's amount expression.
QString saleRefunds(const QString &saleAmount = QStringLiteral("total_amount"));

// Runs the first form the file accepts as a statement; the later forms read the integer kuruş
// columns of older schemas. When none is accepted, the last failure stands.
Rows firstAnsweringForm(ReportReader &reader,
                        std::initializer_list<QString> forms,
                        const SqlArgs &args);

// The day key of a period bound: its local date.
QString dayKey(const QDateTime &when);
// Appends the start and end day keys of `range`, for one "BETWEEN ? AND ?".
void bindPeriod(SqlArgs &args, const QDateTime &start, const QDateTime &end);
inline void bindPeriod(SqlArgs &args, const DateRange &range)
{
    bindPeriod(args, range.start, range.end);
}

} // namespace korvane::sql
