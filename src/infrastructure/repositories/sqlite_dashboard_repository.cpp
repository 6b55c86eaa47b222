#include "infrastructure/repositories/sqlite_dashboard_repository.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/report_period_sql.h"
#include "infrastructure/repositories/sales_revenue.h"
#include "platform/clock/clock.h"

#include <stdexcept>

namespace korvane {

namespace {

// Each operation names its job and makes its task in a statement of its own before awaiting it:
// g++ 12 destroys some temporaries of a co_await expression twice, a job lambda among them.

QString dashboardToday()
{
    return sql::dayKey(Clock::instance().now());
}

// The first day of the 30-day window that ends today.
QString dashboardWindowStart()
{
    return sql::dayKey(Clock::instance().now().addDays(-29));
}

Json dashboardFirstRow(const Rows &rows)
{
    if (rows.empty())
        throw std::runtime_error("dashboard figures: the query gave no row");
    return rows.front();
}

// The lines sold in the window, from sales and from orders, with their revenue as `subtotal`;
// takes the window's first and last day twice.
QString dashboardWindowLines()
{
    const QString saleDay = sql::localDayKey(QStringLiteral("s.created_at"));
    const QString orderDay = sql::localDayKey(QStringLiteral("o.created_at"));
    return QStringLiteral("SELECT si.product_id AS product_id, si.quantity AS quantity, "
                          "si.subtotal AS subtotal FROM sale_items si "
                          "JOIN sales s ON s.id = si.sale_id "
                          "WHERE %1 AND %2 BETWEEN ? AND ? "
                          "UNION ALL "
                          "SELECT oi.product_id, oi.quantity, oi.quantity * oi.unit_price "
                          "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
                          "WHERE %3 AND %4 BETWEEN ? AND ?")
            .arg(sql::countedSale(QStringLiteral("s")), saleDay,
                 sql::liveOrder(QStringLiteral("o")), orderDay);
}

SqlArgs dashboardWindowArgs()
{
    const QString from = dashboardWindowStart();
    const QString to = dashboardToday();
    return { from, to, from, to };
}

} // namespace

SqliteDashboardRepository::SqliteDashboardRepository(std::shared_ptr<ReportReadConnection> reader)
    : m_reader(std::move(reader))
{ }

QCoro::Task<DashboardSummary> SqliteDashboardRepository::getTodaySummary()
{
    const QString today = dashboardToday();
    auto job = [today](ReportReader &db) {
        DashboardSummary summary;
        summary.totalReceivables = row::real(
                dashboardFirstRow(db.rawQuery(QStringLiteral(
                        "SELECT COALESCE(SUM(-balance), 0) AS total_receivables "
                        "FROM customers WHERE balance < 0"))),
                "total_receivables");

        // Today's sales by the rule every figure of the shop reads, and the money taken in
        // today, on earlier sales too.
        const SalesRevenue sales = readSalesRevenue(db, today, today);
        summary.totalSales = sales.count;
        summary.totalRevenue = sales.revenue();
        summary.totalDebt = sales.onCredit();
        summary.totalCollected = sales.paidAtSale + readPaymentsTakenIn(db, today, today);
        return summary;
    };
    auto task = m_reader->run(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<DashboardOrderSummary> SqliteDashboardRepository::getOrderSummary()
{
    const QString today = dashboardToday();
    try {
        auto job = [today](ReportReader &db) {
            const QString isToday = sql::localDayKey(QStringLiteral("o.created_at"))
                    + QStringLiteral(" = ?");
            return db.rawQuery(
                    QStringLiteral("SELECT %2 AS status, COUNT(*) AS cnt, "
                                   "SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS today_cnt, "
                                   "SUM(CASE WHEN %1 THEN COALESCE(o.total_amount, "
                                   "(SELECT SUM(oi.quantity * oi.unit_price) FROM order_items oi "
                                   "WHERE oi.order_id = o.id), 0) ELSE 0 END) AS today_rev "
                                   "FROM orders o WHERE (o.is_deleted = 0 OR o.is_deleted IS NULL) "
                                   "GROUP BY 1")
                            .arg(isToday, sql::statusKey(QStringLiteral("o.status"))),
                    { today, today });
        };
        auto task = m_reader->run(std::move(job));
        const Rows groups = co_await std::move(task);
        DashboardOrderSummary summary;
        for (const Json &group : groups) {
            const QString status = row::text(group, "status").toLower();
            const qint64 count = row::integer(group, "cnt");
            if (status != QLatin1String("cancelled") && status != QLatin1String("iptal")) {
                summary.todayCount += row::integer(group, "today_cnt");
                summary.todayRevenue += row::real(group, "today_rev");
            }
            if (status == QLatin1String("created") || status == QLatin1String("pending")
                || status == QLatin1String("yeni"))
                summary.newCount += count;
            else if (status == QLatin1String("preparing") || status == QLatin1String("hazirlaniyor"))
                summary.preparingCount += count;
            else if (status == QLatin1String("shipped") || status == QLatin1String("yolda")
                     || status == QLatin1String("kargoda"))
                summary.shippedCount += count;
            else if (status == QLatin1String("delivered") || status == QLatin1String("completed")
                     || status == QLatin1String("teslim"))
                summary.deliveredCount += count;
        }
        co_return summary;
    } catch (...) {
        co_return DashboardOrderSummary::zero();
    }
}

QCoro::Task<QList<DashboardRecentOrder>> SqliteDashboardRepository::getRecentOrders(int limit)
{
    try {
        auto job = [limit](ReportReader &db) {
            return db.rawQuery(
                    QStringLiteral(
                            "SELECT o.id AS id, COALESCE(o.order_number, o.id) AS order_number, "
                            "COALESCE(c.name, 'Müşteri') AS customer_name, o.status AS status, "
                            "COALESCE(o.total_amount, 0) AS total_amount, "
                            "(SELECT COUNT(*) FROM order_items oi WHERE oi.order_id = o.id) "
                            "AS item_count, o.created_at AS created_at "
                            "FROM orders o LEFT JOIN customers c ON c.id = o.customer_id "
                            "WHERE (o.is_deleted = 0 OR o.is_deleted IS NULL) "
                            "ORDER BY %1 DESC LIMIT ?")
                            .arg(sql::localDateTime(QStringLiteral("o.created_at"))),
                    { limit });
        };
        auto task = m_reader->run(std::move(job));
        const Rows rows = co_await std::move(task);
        QList<DashboardRecentOrder> orders;
        for (const Json &r : rows) {
            DashboardRecentOrder order;
            order.id = row::text(r, "id");
            order.orderNumber = row::text(r, "order_number");
            order.customerName = row::text(r, "customer_name", QStringLiteral("Müşteri"));
            order.status = row::text(r, "status", QStringLiteral("created"));
            order.totalAmount = row::real(r, "total_amount");
            order.itemCount = row::integer(r, "item_count");
            order.createdAt = parseFlexibleDateTime(row::field(r, "created_at"));
            orders.append(order);
        }
        co_return orders;
    } catch (...) {
        co_return QList<DashboardRecentOrder>();
    }
}

QCoro::Task<QList<SaleEntity>> SqliteDashboardRepository::getRecentSales(int limit)
{
    auto job = [limit](ReportReader &db) {
        QList<SaleEntity> sales;
        for (const Json &r :
             db.rawQuery(QStringLiteral("SELECT * FROM sales ORDER BY %1 DESC LIMIT ?")
                                 .arg(sql::localDateTime(QStringLiteral("created_at"))),
                         { limit }))
            sales.append(SaleEntity::fromMap(r));
        return sales;
    };
    auto task = m_reader->run(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<QList<ProductEntity>> SqliteDashboardRepository::getLowStockProducts(int threshold,
                                                                                 int limit)
{
    auto job = [threshold, limit](ReportReader &db) {
        QList<ProductEntity> products;
        for (const Json &r : db.rawQuery(QStringLiteral("SELECT * FROM products "
                                                        "WHERE quantity <= ? AND is_active = 1 "
                                                        "ORDER BY quantity ASC LIMIT ?"),
                                         { threshold, limit }))
            products.append(ProductEntity::fromMap(r));
        return products;
    };
    auto task = m_reader->run(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<QList<DashboardCategoryShare>> SqliteDashboardRepository::getCategoryShares()
{
    const SqlArgs args = dashboardWindowArgs();
    auto job = [args](ReportReader &db) {
        return db.rawQuery(
                QStringLiteral("SELECT CASE WHEN p.category IS NULL OR TRIM(p.category) = '' "
                               "THEN 'Genel' ELSE TRIM(p.category) END AS category, "
                               "SUM(w.subtotal) AS total FROM (%1) w "
                               "LEFT JOIN products p ON p.id = w.product_id "
                               "GROUP BY 1 ORDER BY total DESC")
                        .arg(dashboardWindowLines()),
                args);
    };
    auto task = m_reader->run(std::move(job));
    const Rows rows = co_await std::move(task);
    double grandTotal = 0.0;
    for (const Json &r : rows)
        grandTotal += row::real(r, "total");
    QList<DashboardCategoryShare> shares;
    for (const Json &r : rows) {
        const double total = row::real(r, "total");
        shares.append({ row::text(r, "category", QStringLiteral("Genel")), total,
                        grandTotal == 0.0 ? 0.0 : total / grandTotal * 100.0 });
    }
    co_return shares;
}

QCoro::Task<QList<DashboardProductPerformance>> SqliteDashboardRepository::getTopProducts(int limit)
{
    SqlArgs args = dashboardWindowArgs();
    args.emplace_back(limit);
    auto job = [args](ReportReader &db) {
        return db.rawQuery(
                QStringLiteral("SELECT p.id AS id, COALESCE(p.name, 'Bilinmeyen Ürün') AS name, "
                               "SUM(w.subtotal) AS revenue FROM (%1) w "
                               "JOIN products p ON p.id = w.product_id "
                               "GROUP BY p.id ORDER BY revenue DESC LIMIT ?")
                        .arg(dashboardWindowLines()),
                args);
    };
    auto task = m_reader->run(std::move(job));
    const Rows rows = co_await std::move(task);
    QList<DashboardProductPerformance> top;
    for (const Json &r : rows)
        top.append({ row::text(r, "name"), row::real(r, "revenue"),
                     static_cast<qint64>(top.size()) + 1 });
    co_return top;
}

} // namespace korvane
