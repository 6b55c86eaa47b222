#include "infrastructure/repositories/sqlite_report_repository.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/report_period_sql.h"
#include "platform/clock/clock.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace korvane {
namespace {

// A figure of a result row: a number as itself, NULL or a missing column as 0.
double reportNumber(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

qint64 reportCount(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return 0;
    return it->is_number_integer() ? it->get<qint64>() : static_cast<qint64>(it->get<double>());
}

QString reportText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && !it->is_null() ? json::text(row, key) : QString();
}

const QString kLedgerPeriod = QStringLiteral("type IN ('sale', 'cancellation') AND %1 BETWEEN ? AND ?")
                                      .arg(sql::localDayKey(QStringLiteral("created_at")));
const QString kSalesPeriod = QStringLiteral("%1 AND %2 BETWEEN ? AND ?")
                                     .arg(sql::countedSale(),
                                          sql::localDayKey(QStringLiteral("created_at")));

// The lines of counted sales and live orders of a period, for the product and category figures.
const QString kCombinedItems
        = QStringLiteral(
                  "WITH combined_items AS ("
                  "SELECT si.product_id AS product_id, si.quantity AS quantity, "
                  "si.subtotal AS amount, s.id AS source_id "
                  "FROM sale_items si JOIN sales s ON si.sale_id = s.id "
                  "WHERE %1 AND %2 BETWEEN ? AND ? "
                  "UNION ALL "
                  "SELECT oi.product_id, oi.quantity, oi.quantity * oi.unit_price, o.id "
                  "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
                  "WHERE %3 AND %4 BETWEEN ? AND ?) ")
                  .arg(sql::countedSale(QStringLiteral("s")),
                       sql::localDayKey(QStringLiteral("s.created_at")),
                       sql::liveOrder(QStringLiteral("o")),
                       sql::localDayKey(QStringLiteral("o.created_at")));

SqlArgs combinedItemsArgs(const DateRange &range)
{
    SqlArgs args;
    sql::bindPeriod(args, range);
    sql::bindPeriod(args, range);
    return args;
}

const Json &onlyRow(const Rows &rows)
{
    // An aggregate always answers one row; none means the file was closed.
    if (rows.empty())
        throw DatabaseClosedException();
    return rows.front();
}

struct ReportDayFigures
{
    double total = 0.0;
    qint64 count = 0;
    double debt = 0.0;
};

struct ReportDays
{
    std::map<QString, ReportDayFigures> days;
};

void collectReportDays(const Rows &rows, ReportDays &into)
{
    for (const Json &row : rows) {
        const QString day = reportText(row, "day");
        if (day.isEmpty())
            continue;
        into.days[day] = { reportNumber(row, "total"), reportCount(row, "cnt"),
                           reportNumber(row, "debt") };
    }
}

struct AgedDebtor
{
    QString id;
    DebtAgingRow row;
    double debt = 0.0; // what the customer owes now, -balance
};

// Whatever the customer has paid since goes against the oldest sales first: the aged amounts are
// cut down to the current debt, from the oldest bucket on.
void capAtDebt(AgedDebtor &debtor)
{
    std::array<double *, 4> oldestFirst = { &debtor.row.daysOver90, &debtor.row.days61to90,
                                            &debtor.row.days31to60, &debtor.row.days0to30 };
    double aged = 0.0;
    for (const double *bucket : oldestFirst)
        aged += *bucket;
    double paid = aged - std::max(debtor.debt, 0.0);
    for (double *bucket : oldestFirst) {
        if (paid <= 0.0)
            break;
        const double taken = std::min(*bucket, paid);
        *bucket -= taken;
        paid -= taken;
    }
}

double agedTotal(const DebtAgingRow &row)
{
    return row.days0to30 + row.days31to60 + row.days61to90 + row.daysOver90;
}

} // namespace

SqliteReportRepository::SqliteReportRepository(DbGateway &gateway)
    : m_reader(ReportReadConnection::forGateway(gateway))
{ }

SqliteReportRepository::SqliteReportRepository(std::shared_ptr<ReportReadConnection> reader)
    : m_reader(std::move(reader))
{ }

QString SqliteReportRepository::safeName(const Json &value)
{
    const QString name = value.is_null() ? QString() : json::text(Json { { "v", value } }, "v");
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Bilinmeyen") : trimmed;
}

QCoro::Task<ReportSummary> SqliteReportRepository::getSummary(DateRange range)
{
    co_return co_await m_reader->run([range](ReportReader &reader) {
        SqlArgs period;
        sql::bindPeriod(period, range);
        const Json ledger = onlyRow(reader.rawQuery(
                QStringLiteral("SELECT COALESCE(SUM(debit), 0) AS total_revenue, "
                               "COALESCE(SUM(credit), 0) AS total_collected, "
                               "COALESCE(SUM(debit - credit), 0) AS total_debt, "
                               "COALESCE(SUM(CASE WHEN type = 'sale' THEN 1 ELSE -1 END), 0) "
                               "AS total_sales FROM v_financial_ledger WHERE ")
                        + kLedgerPeriod,
                period));
        const Json sales = onlyRow(reader.rawQuery(
                QStringLiteral("SELECT COALESCE(SUM(total_amount), 0) AS total_revenue, "
                               "COALESCE(SUM(paid_amount), 0) AS total_collected, "
                               "COALESCE(SUM(total_amount - paid_amount), 0) AS total_debt, "
                               "COUNT(*) AS total_sales FROM sales WHERE ")
                        + kSalesPeriod,
                period));
        const Json customers = onlyRow(reader.rawQuery(
                QStringLiteral("SELECT COUNT(*) AS cnt FROM customers WHERE is_active = 1 AND "
                               "%1 BETWEEN ? AND ?")
                        .arg(sql::localDayKey(QStringLiteral("created_at"))),
                period));

        // One source for all four figures, never a mix of both.
        const Json &source = reportCount(ledger, "total_sales") > 0 ? ledger : sales;
        ReportSummary summary;
        summary.totalRevenue = reportNumber(source, "total_revenue");
        summary.totalSales = reportCount(source, "total_sales");
        summary.totalDebt = reportNumber(source, "total_debt");
        summary.totalCollected = reportNumber(source, "total_collected");
        summary.averageBasket = summary.totalSales != 0
                ? summary.totalRevenue / static_cast<double>(summary.totalSales)
                : 0.0;
        summary.newCustomers = reportCount(customers, "cnt");
        summary.range = range;
        return summary;
    });
}

QCoro::Task<QList<DailyRevenue>> SqliteReportRepository::getDailyRevenue(DateRange range)
{
    const ReportDays found = co_await m_reader->run([range](ReportReader &reader) {
        SqlArgs period;
        sql::bindPeriod(period, range);
        const QString ledgerDay = sql::localDayKey(QStringLiteral("created_at"));
        const Rows ledger = reader.rawQuery(
                QStringLiteral("SELECT %1 AS day, COALESCE(SUM(debit), 0) AS total, "
                               "SUM(CASE WHEN type = 'sale' THEN 1 ELSE -1 END) AS cnt, "
                               "COALESCE(SUM(debit - credit), 0) AS debt "
                               "FROM v_financial_ledger WHERE %2 GROUP BY day ORDER BY day ASC")
                        .arg(ledgerDay, kLedgerPeriod),
                period);
        const Rows sales = reader.rawQuery(
                QStringLiteral("SELECT %1 AS day, COALESCE(SUM(total_amount), 0) AS total, "
                               "COUNT(*) AS cnt, "
                               "COALESCE(SUM(total_amount - paid_amount), 0) AS debt "
                               "FROM sales WHERE %2 GROUP BY day ORDER BY day ASC")
                        .arg(ledgerDay, kSalesPeriod),
                period);
        // A day the ledger knows replaces that day's sales figures as a whole.
        ReportDays days;
        collectReportDays(sales, days);
        collectReportDays(ledger, days);
        return days;
    });

    QList<DailyRevenue> series;
    for (const auto &[key, figures] : found.days) {
        const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            // One row stored in some other form costs its own day, not the whole chart.
            TelemetryService::instance().logStructured(
                    QStringLiteral("report_daily_revenue_bad_day"), LogLevel::warning,
                    Json { { "day", key } });
            continue;
        }
        series.push_back({ QDateTime(date, QTime(0, 0)), figures.total, figures.count,
                           figures.debt });
    }
    co_return series;
}

QCoro::Task<QList<ProductPerformance>> SqliteReportRepository::getTopProducts(DateRange range,
                                                                              int limit)
{
    co_return co_await m_reader->run([range, limit](ReportReader &reader) {
        SqlArgs args = combinedItemsArgs(range);
        args.push_back(limit);
        const Rows rows = reader.rawQuery(
                kCombinedItems
                        + QStringLiteral(
                                "SELECT CAST(ci.product_id AS TEXT) AS pid, "
                                "COALESCE(p.name, 'Bilinmeyen Ürün') AS pname, "
                                "COALESCE(CAST(p.category AS TEXT), '') AS cat_id, "
                                "SUM(ci.quantity) AS sold, SUM(ci.amount) AS revenue "
                                "FROM combined_items ci LEFT JOIN products p "
                                "ON p.id = ci.product_id "
                                "GROUP BY ci.product_id ORDER BY revenue DESC LIMIT ?"),
                args);

        // A product's category may hold the id of a categories row; names that cannot be read
        // leave the stored value.
        QHash<QString, QString> categoryNames;
        try {
            if (reader.tableExists(QStringLiteral("categories"))) {
                for (const Json &row :
                     reader.rawQuery(QStringLiteral("SELECT id, name FROM categories")))
                    categoryNames.insert(reportText(row, "id"), reportText(row, "name"));
            }
        } catch (const std::exception &) {
        }

        QList<ProductPerformance> products;
        for (const Json &row : rows) {
            const QString categoryId = reportText(row, "cat_id");
            QString category = categoryNames.value(categoryId);
            if (category.isEmpty())
                category = categoryId.isEmpty() ? QStringLiteral("Genel") : categoryId;
            const QString name = reportText(row, "pname");
            products.push_back({ reportText(row, "pid"),
                                 name.isEmpty() ? QStringLiteral("Bilinmeyen") : name, category,
                                 static_cast<qint64>(std::trunc(reportNumber(row, "sold"))),
                                 reportNumber(row, "revenue"),
                                 static_cast<qint64>(products.size()) + 1 });
        }
        return products;
    });
}

QCoro::Task<QList<CategoryRevenue>> SqliteReportRepository::getCategoryRevenue(DateRange range)
{
    co_return co_await m_reader->run([range](ReportReader &reader) {
        const Rows rows = reader.rawQuery(
                kCombinedItems
                        + QStringLiteral(
                                "SELECT COALESCE(NULLIF(TRIM(p.category), ''), 'Genel') "
                                "AS cat_name, SUM(ci.amount) AS total, "
                                "COUNT(DISTINCT ci.source_id) AS cnt "
                                "FROM combined_items ci LEFT JOIN products p "
                                "ON p.id = ci.product_id "
                                "GROUP BY cat_name ORDER BY total DESC"),
                combinedItemsArgs(range));
        double sum = 0.0;
        for (const Json &row : rows)
            sum += reportNumber(row, "total");
        QList<CategoryRevenue> categories;
        for (const Json &row : rows) {
            const QString name = reportText(row, "cat_name");
            const double total = reportNumber(row, "total");
            categories.push_back({ name.isEmpty() ? QStringLiteral("Genel") : name, total,
                                   reportCount(row, "cnt"),
                                   sum != 0.0 ? total / sum * 100.0 : 0.0 });
        }
        return categories;
    });
}

QCoro::Task<QList<DebtAgingRow>> SqliteReportRepository::getDebtAging()
{
    // The same arithmetic as julianday('now'), on the program's clock.
    const double nowJulian
            = static_cast<double>(Clock::instance().nowMs()) / 86'400'000.0 + 2'440'587.5;
    co_return co_await m_reader->run([nowJulian](ReportReader &reader) {
        const Rows aged = reader.rawQuery(
                QStringLiteral(
                        "SELECT CAST(l.customer_id AS TEXT) AS cid, c.name AS cname, "
                        "c.balance AS balance, "
                        "SUM(CASE WHEN l.age <= 30 THEN l.open ELSE 0 END) AS d0_30, "
                        "SUM(CASE WHEN l.age > 30 AND l.age <= 60 THEN l.open ELSE 0 END) "
                        "AS d31_60, "
                        "SUM(CASE WHEN l.age > 60 AND l.age <= 90 THEN l.open ELSE 0 END) "
                        "AS d61_90, "
                        "SUM(CASE WHEN l.age > 90 THEN l.open ELSE 0 END) AS d_over90 "
                        "FROM (SELECT customer_id, debit - credit AS open, "
                        "CAST(? - julianday(%1) AS INTEGER) AS age "
                        "FROM v_financial_ledger WHERE type = 'sale' AND debit - credit > 0) l "
                        // The bare id column keeps the customers' key usable: with a cast on
                        // both sides every ledger row met every customer.
                        "JOIN customers c ON c.id = CAST(l.customer_id AS TEXT) "
                        "GROUP BY l.customer_id "
                        "HAVING d0_30 + d31_60 + d61_90 + d_over90 > 0 "
                        "ORDER BY d_over90 DESC, d61_90 DESC")
                        .arg(sql::localDateTime(QStringLiteral("created_at"))),
                { nowJulian });
        const Rows balances = reader.rawQuery(
                QStringLiteral("SELECT id, name, balance FROM customers "
                               "WHERE balance < 0 AND is_active = 1"));

        QSet<QString> agedIds;
        std::vector<AgedDebtor> debtors;
        for (const Json &row : aged) {
            AgedDebtor debtor { reportText(row, "cid"),
                                { safeName(row.value("cname", Json())),
                                  reportNumber(row, "d0_30"), reportNumber(row, "d31_60"),
                                  reportNumber(row, "d61_90"), reportNumber(row, "d_over90") },
                                -reportNumber(row, "balance") };
            agedIds.insert(debtor.id);
            capAtDebt(debtor);
            if (agedTotal(debtor.row) > 0.0)
                debtors.push_back(std::move(debtor));
        }
        // Paying off the oldest sales can change which debtor is the most overdue.
        std::stable_sort(debtors.begin(), debtors.end(),
                         [](const AgedDebtor &a, const AgedDebtor &b) {
                             if (a.row.daysOver90 != b.row.daysOver90)
                                 return a.row.daysOver90 > b.row.daysOver90;
                             return a.row.days61to90 > b.row.days61to90;
                         });

        QList<DebtAgingRow> rows;
        for (const AgedDebtor &debtor : debtors)
            rows.push_back(debtor.row);
        for (const Json &row : balances) {
            if (agedIds.contains(reportText(row, "id")))
                continue;
            const double debt = -reportNumber(row, "balance");
            if (debt > 0.0)
                rows.push_back({ safeName(row.value("name", Json())), debt, 0.0, 0.0, 0.0 });
        }
        return rows;
    });
}

QCoro::Task<std::vector<Json>> SqliteReportRepository::getVatBreakdown(QDateTime start,
                                                                      QDateTime end)
{
    co_return co_await m_reader->run([start, end](ReportReader &reader) {
        SqlArgs period;
        sql::bindPeriod(period, start, end);
        return reader.rawQuery(
                QStringLiteral("SELECT COALESCE(p.vat, 0) AS vat_rate, "
                               "SUM(si.subtotal / (1.0 + COALESCE(p.vat, 0) / 100.0)) "
                               "AS taxable_amount, "
                               "SUM(si.subtotal - si.subtotal / (1.0 + COALESCE(p.vat, 0) / 100.0)) "
                               "AS vat_amount "
                               "FROM sale_items si JOIN sales s ON si.sale_id = s.id "
                               "JOIN products p ON p.id = si.product_id "
                               "WHERE %1 AND %2 BETWEEN ? AND ? "
                               "GROUP BY COALESCE(p.vat, 0)")
                        .arg(sql::countedSale(QStringLiteral("s")),
                             sql::localDayKey(QStringLiteral("s.created_at"))),
                period);
    });
}

} // namespace korvane
