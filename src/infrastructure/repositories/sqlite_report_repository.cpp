#include "infrastructure/repositories/sqlite_report_repository.h"

#include "domain/services/telemetry_service.h"
#include "domain/utils/line_unit.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/repositories/report_period_sql.h"
#include "infrastructure/repositories/sales_revenue.h"
#include "platform/clock/clock.h"

#include <QHash>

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

// Which lines a product or category figure reads: the till's own figures (the X report) take the
// period's sales alone, the others the orders taken in the period too.
enum class PeriodLines { salesAndOrders, salesOnly };

// The lines of counted sales (and of live orders) of a period, for the product and category
// figures.
QString combinedItems(PeriodLines lines)
{
    const QString sales
            = QStringLiteral("SELECT si.product_id AS product_id, si.quantity AS quantity, "
                             "si.subtotal AS amount, s.id AS source_id "
                             "FROM sale_items si JOIN sales s ON si.sale_id = s.id "
                             "WHERE %1 AND %2 BETWEEN ? AND ?")
                      .arg(sql::countedSale(QStringLiteral("s")),
                           sql::localDayKey(QStringLiteral("s.created_at")));
    if (lines == PeriodLines::salesOnly)
        return QStringLiteral("WITH combined_items AS (%1) ").arg(sales);
    return QStringLiteral("WITH combined_items AS (%1 UNION ALL "
                          "SELECT oi.product_id, oi.quantity, oi.quantity * oi.unit_price, o.id "
                          "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
                          "WHERE %2 AND %3 BETWEEN ? AND ?) ")
            .arg(sales,
                 sql::liveOrder(QStringLiteral("o")),
                 sql::localDayKey(QStringLiteral("o.created_at")));
}

SqlArgs combinedItemsArgs(const DateRange &range, PeriodLines lines = PeriodLines::salesAndOrders)
{
    SqlArgs args;
    sql::bindPeriod(args, range);
    if (lines == PeriodLines::salesAndOrders)
        sql::bindPeriod(args, range);
    return args;
}

QList<CategoryRevenue>
readCategoryRevenue(ReportReader &reader, const DateRange &range, PeriodLines lines)
{
    const Rows rows = reader.rawQuery(
            combinedItems(lines)
                    + QStringLiteral("SELECT COALESCE(NULLIF(TRIM(p.category), ''), 'Genel') "
                                     "AS cat_name, SUM(ci.amount) AS total, "
                                     "COUNT(DISTINCT ci.source_id) AS cnt "
                                     "FROM combined_items ci LEFT JOIN products p "
                                     "ON p.id = ci.product_id "
                                     "GROUP BY cat_name ORDER BY total DESC"),
            combinedItemsArgs(range, lines));
    double sum = 0.0;
    for (const Json &row : rows)
        sum += reportNumber(row, "total");
    QList<CategoryRevenue> categories;
    for (const Json &row : rows) {
        const QString name = reportText(row, "cat_name");
        const double total = reportNumber(row, "total");
        categories.push_back({ name.isEmpty() ? QStringLiteral("Genel") : name,
                               total,
                               reportCount(row, "cnt"),
                               sum != 0.0 ? total / sum * 100.0 : 0.0 });
    }
    return categories;
}

const Json &onlyRow(const Rows &rows)
{
    // An aggregate always answers one row; none means the file was closed.
    if (rows.empty())
        throw DatabaseClosedException();
    return rows.front();
}

// A debt's age bucket: 0–30 days (and a date to come), 31–60, 61–90, over 90.
double &agingBucket(DebtAgingRow &row, qint64 ageDays)
{
    if (ageDays <= 30)
        return row.days0to30;
    if (ageDays <= 60)
        return row.days31to60;
    if (ageDays <= 90)
        return row.days61to90;
    return row.daysOver90;
}

struct AgedDebtor
{
    DebtAgingRow row;
    double open = 0.0; // what is still owed, -balance, not yet given an age
    qint64 accountAge = 0; // the account's age, for a debt no ledger row explains
};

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
        const SalesRevenue sales
                = readSalesRevenue(reader, sql::dayKey(range.start), sql::dayKey(range.end));
        // The walk-in customer (empty id) is written with the file; it is no one who joined.
        const Json customers = onlyRow(reader.rawQuery(
                QStringLiteral("SELECT COUNT(*) AS cnt FROM customers WHERE is_active = 1 AND "
                               "id <> '' AND %1 BETWEEN ? AND ?")
                        .arg(sql::localDayKey(QStringLiteral("created_at"))),
                period));

        ReportSummary summary;
        summary.totalRevenue = sales.revenue();
        summary.totalSales = sales.count;
        summary.totalDebt = sales.onCredit();
        summary.totalCollected = sales.paidAtSale;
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
    const std::map<QString, SalesRevenue> found
            = co_await m_reader->run([range](ReportReader &reader) {
                  return readSalesRevenueByDay(
                          reader, sql::dayKey(range.start), sql::dayKey(range.end));
              });

    QList<DailyRevenue> series;
    for (const auto &[key, day] : found) {
        const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            // One row stored in some other form costs its own day, not the whole chart.
            TelemetryService::instance().logStructured(
                    QStringLiteral("report_daily_revenue_bad_day"), LogLevel::warning,
                    Json { { "day", key } });
            continue;
        }
        series.push_back(
                { QDateTime(date, QTime(0, 0)), day.revenue(), day.count, day.onCredit() });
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
                combinedItems(PeriodLines::salesAndOrders)
                        + QStringLiteral("SELECT CAST(ci.product_id AS TEXT) AS pid, "
                                         "COALESCE(p.name, 'Bilinmeyen Ürün') AS pname, "
                                         "COALESCE(CAST(p.category AS TEXT), '') AS cat_id, "
                                         "p.id AS known_id, p.sale_type AS sale_type, "
                                         "p.unit AS unit, "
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
            const double sold = reportNumber(row, "sold");
            // A product gone from the table leaves only its quantities to tell its unit.
            const QString unit = reportText(row, "known_id").isEmpty()
                    ? LineUnit::ofQuantity(sold)
                    : LineUnit::ofProduct(reportText(row, "sale_type"), reportText(row, "unit"));
            products.push_back({ reportText(row, "pid"),
                                 name.isEmpty() ? QStringLiteral("Bilinmeyen") : name,
                                 category,
                                 sold,
                                 reportNumber(row, "revenue"),
                                 static_cast<qint64>(products.size()) + 1,
                                 unit });
        }
        return products;
    });
}

QCoro::Task<QList<CategoryRevenue>> SqliteReportRepository::getCategoryRevenue(DateRange range)
{
    co_return co_await m_reader->run([range](ReportReader &reader) {
        return readCategoryRevenue(reader, range, PeriodLines::salesAndOrders);
    });
}

QCoro::Task<QList<CategoryRevenue>> SqliteReportRepository::getSaleCategoryRevenue(DateRange range)
{
    co_return co_await m_reader->run([range](ReportReader &reader) {
        return readCategoryRevenue(reader, range, PeriodLines::salesOnly);
    });
}

QCoro::Task<QList<DebtAgingRow>> SqliteReportRepository::getDebtAging()
{
    // The same arithmetic as julianday('now'), on the program's clock.
    const double nowJulian
            = static_cast<double>(Clock::instance().nowMs()) / 86'400'000.0 + 2'440'587.5;
    co_return co_await m_reader->run([nowJulian](ReportReader &reader) {
        const auto age = [](const QString &column) {
            return QStringLiteral("CAST(? - julianday(%1) AS INTEGER)")
                    .arg(sql::localDateTime(column));
        };
        const QString effect = QString::fromStdString(DatabaseSchema::balanceEffectSql("ft"));
        // Who owes something now: an active customer, or one whose debts the ledger holds.
        const Rows debtors = reader.rawQuery(
                QStringLiteral("SELECT CAST(c.id AS TEXT) AS cid, c.name, c.balance, %1 AS age "
                               "FROM customers c WHERE c.balance < 0 AND (c.is_active = 1 "
                               "OR EXISTS (SELECT 1 FROM financial_transactions ft "
                               "WHERE ft.customer_id = c.id AND %2 < 0))")
                        .arg(age(QStringLiteral("c.created_at")), effect),
                { nowJulian });
        // What raised each debt, newest first: payments went against the oldest debts, so what
        // is still owed is the newest of them.
        const Rows debts = reader.rawQuery(
                QStringLiteral("SELECT CAST(ft.customer_id AS TEXT) AS cid, -(%1) AS debt, "
                               "%2 AS age FROM financial_transactions ft "
                               "JOIN customers c ON c.id = ft.customer_id "
                               "WHERE c.balance < 0 AND %1 < 0 "
                               "ORDER BY ft.customer_id, %3 DESC")
                        .arg(effect,
                             age(QStringLiteral("ft.created_at")),
                             sql::localDateTime(QStringLiteral("ft.created_at"))),
                { nowJulian });

        std::vector<AgedDebtor> aged;
        QHash<QString, std::size_t> byId;
        for (const Json &row : debtors) {
            const double open = -reportNumber(row, "balance");
            if (open <= 0.0)
                continue;
            byId.insert(reportText(row, "cid"), aged.size());
            aged.push_back({ { safeName(row.value("name", Json())), 0.0, 0.0, 0.0, 0.0 },
                             open,
                             reportCount(row, "age") });
        }
        for (const Json &row : debts) {
            const auto found = byId.constFind(reportText(row, "cid"));
            if (found == byId.constEnd())
                continue;
            AgedDebtor &debtor = aged[*found];
            const double taken = std::min(debtor.open, reportNumber(row, "debt"));
            if (taken <= 0.0)
                continue;
            agingBucket(debtor.row, reportCount(row, "age")) += taken;
            debtor.open -= taken;
        }
        // A debt no ledger row explains (an opening balance carried in) is as old as the account.
        for (AgedDebtor &debtor : aged) {
            if (debtor.open > 0.0)
                agingBucket(debtor.row, debtor.accountAge) += debtor.open;
        }
        std::stable_sort(aged.begin(), aged.end(), [](const AgedDebtor &a, const AgedDebtor &b) {
            if (a.row.daysOver90 != b.row.daysOver90)
                return a.row.daysOver90 > b.row.daysOver90;
            return a.row.days61to90 > b.row.days61to90;
        });
        QList<DebtAgingRow> rows;
        for (const AgedDebtor &debtor : aged)
            rows.push_back(debtor.row);
        return rows;
    });
}

QCoro::Task<std::vector<Json>> SqliteReportRepository::getVatBreakdown(QDateTime start,
                                                                      QDateTime end)
{
    co_return co_await m_reader->run([start, end](ReportReader &reader) {
        SqlArgs period;
        sql::bindPeriod(period, start, end);
        // The rate a line was sold at, where the file's lines keep it; otherwise the product's
        // rate of today, and the row says how many of its lines were taken at that rate.
        QString lineRate;
        for (const Json &column : reader.rawQuery(
                     QStringLiteral("SELECT name FROM pragma_table_info('sale_items') "
                                    "WHERE name IN ('vat_rate', 'vat') ORDER BY name DESC"))) {
            lineRate = QStringLiteral("si.") + reportText(column, "name");
            break;
        }
        const QString rate = lineRate.isEmpty()
                ? QStringLiteral("COALESCE(p.vat, 0)")
                : QStringLiteral("COALESCE(%1, p.vat, 0)").arg(lineRate);
        const QString atTodaysRate = lineRate.isEmpty()
                ? QStringLiteral("1")
                : QStringLiteral("CASE WHEN %1 IS NULL THEN 1 ELSE 0 END").arg(lineRate);
        // A line without a rate of its own needs its product; one with its rate does not.
        const QString known = lineRate.isEmpty()
                ? QStringLiteral("p.id IS NOT NULL")
                : QStringLiteral("(%1 IS NOT NULL OR p.id IS NOT NULL)").arg(lineRate);
        return reader.rawQuery(
                QStringLiteral("SELECT %3 AS vat_rate, "
                               "SUM(si.subtotal / (1.0 + %3 / 100.0)) AS taxable_amount, "
                               "SUM(si.subtotal - si.subtotal / (1.0 + %3 / 100.0)) AS vat_amount, "
                               "SUM(%4) AS lines_at_current_rate "
                               "FROM sale_items si JOIN sales s ON si.sale_id = s.id "
                               "LEFT JOIN products p ON p.id = si.product_id "
                               "WHERE %1 AND %2 BETWEEN ? AND ? AND %5 "
                               "GROUP BY %3")
                        .arg(sql::countedSale(QStringLiteral("s")),
                             sql::localDayKey(QStringLiteral("s.created_at")),
                             rate,
                             atTodaysRate,
                             known),
                period);
    });
}

} // namespace korvane
