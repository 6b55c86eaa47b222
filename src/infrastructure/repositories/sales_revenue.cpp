#include "infrastructure/repositories/sales_revenue.h"

#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/report_period_sql.h"

namespace korvane {
namespace {

double revenueNumber(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString revenueText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<QString>() : QString();
}

} // namespace

std::map<QString, SalesRevenue>
readSalesRevenueByDay(ReportReader &reader, const QString &firstDay, const QString &lastDay)
{
    const SqlArgs period { firstDay, lastDay };
    const QString saleDay = sql::localDayKey(QStringLiteral("s.created_at"));
    const QString where
            = QStringLiteral(" FROM sales s WHERE %1 AND %2 BETWEEN ? AND ? GROUP BY day")
                      .arg(sql::countedSale(QStringLiteral("s")), saleDay);
    const Rows sales = sql::firstAnsweringForm(
            reader,
            { QStringLiteral("SELECT %1 AS day, COUNT(*) AS sales, "
                             "COALESCE(SUM(s.total_amount), 0) AS total, "
                             "COALESCE(SUM(s.discount_amount), 0) AS discount, "
                             "COALESCE(SUM(%2), 0) AS paid")
                              .arg(saleDay, sql::paidAtSale(QStringLiteral("s")))
                      + where,
              QStringLiteral("SELECT %1 AS day, COUNT(*) AS sales, "
                             "COALESCE(SUM(s.total_amount_cents), 0) / 100.0 AS total, "
                             "COALESCE(SUM(s.discount_cents), 0) / 100.0 AS discount, "
                             "COALESCE(SUM(s.total_amount_cents), 0) / 100.0 AS paid")
                              .arg(saleDay)
                      + where },
            period);
    const QString refundDay = sql::localDayKey(QStringLiteral("created_at"));
    const auto refundsForm = [&](const char *saleAmount) {
        return QStringLiteral("SELECT %2 AS day, COALESCE(SUM(amount), 0) AS total FROM (%1) "
                              "WHERE %2 BETWEEN ? AND ? GROUP BY day")
                .arg(sql::saleRefunds(QLatin1String(saleAmount)), refundDay);
    };
    const Rows refunds = sql::firstAnsweringForm(
            reader,
            { refundsForm("COALESCE(total_amount, total_amount_minor / 100.0, 0.0)"),
              refundsForm("COALESCE(total_amount, 0.0)") },
            period);

    std::map<QString, SalesRevenue> days;
    for (const Json &row : sales) {
        SalesRevenue &day = days[revenueText(row, "day")];
        day.count = static_cast<qint64>(revenueNumber(row, "sales"));
        day.total = revenueNumber(row, "total");
        day.discount = revenueNumber(row, "discount");
        day.paidAtSale = revenueNumber(row, "paid");
    }
    for (const Json &row : refunds)
        days[revenueText(row, "day")].refunds = revenueNumber(row, "total");
    return days;
}

SalesRevenue readSalesRevenue(ReportReader &reader, const QString &firstDay, const QString &lastDay)
{
    SalesRevenue all;
    for (const auto &[key, day] : readSalesRevenueByDay(reader, firstDay, lastDay)) {
        all.count += day.count;
        all.total += day.total;
        all.discount += day.discount;
        all.refunds += day.refunds;
        all.paidAtSale += day.paidAtSale;
    }
    return all;
}

double readPaymentsTakenIn(ReportReader &reader, const QString &firstDay, const QString &lastDay)
{
    // An order's ledger row of type sale is its deposit; a sale's own ledger row is the sale,
    // whose takings are read from the sales themselves (not every sale has one).
    const Rows ledger = reader.rawQuery(
            QStringLiteral("SELECT COALESCE(SUM(CASE WHEN ft.paid_amount IS NOT NULL "
                           "THEN ft.paid_amount ELSE ft.amount END), 0) AS total "
                           "FROM financial_transactions ft "
                           "WHERE (ft.is_deleted IS NULL OR ft.is_deleted = 0) "
                           "AND %1 BETWEEN ? AND ? "
                           "AND COALESCE(ft.paid_amount, ft.amount) > 0 "
                           "AND (LOWER(ft.type) IN ('payment', 'collection') "
                           "OR (LOWER(ft.type) = 'sale' "
                           "AND EXISTS (SELECT 1 FROM orders o WHERE o.id = ft.reference_id)))")
                    .arg(sql::localDayKey(QStringLiteral("ft.created_at"))),
            { firstDay, lastDay });
    return ledger.empty() ? 0.0 : revenueNumber(ledger.front(), "total");
}

} // namespace korvane
