#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/sale_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace korvane {

// Today's sales, what came in today and what all customers owe; amounts in lira.
struct DashboardSummary
{
    qint64 totalSales = 0;
    double totalRevenue = 0.0;
    double totalDebt = 0.0;
    double totalCollected = 0.0;
    double totalReceivables = 0.0;

    bool operator==(const DashboardSummary &) const = default;
};

// Today's orders, and the orders of every date by the stage they are in.
struct DashboardOrderSummary
{
    qint64 todayCount = 0;
    double todayRevenue = 0.0;
    qint64 newCount = 0;
    qint64 preparingCount = 0;
    qint64 shippedCount = 0;
    qint64 deliveredCount = 0;

    // What the home screen shows when the orders cannot be read.
    static DashboardOrderSummary zero() { return {}; }

    bool operator==(const DashboardOrderSummary &) const = default;
};

struct DashboardCategoryShare
{
    QString category;
    double totalAmount = 0.0;
    double percentage = 0.0; // 0 to 100 of all line revenue

    bool operator==(const DashboardCategoryShare &) const = default;
};

struct DashboardProductPerformance
{
    QString name;
    double revenue = 0.0;
    qint64 rank = 0; // 1 for the best

    bool operator==(const DashboardProductPerformance &) const = default;
};

struct DashboardRecentOrder
{
    QString id;
    QString orderNumber;
    QString customerName;
    QString status; // as stored
    double totalAmount = 0.0;
    qint64 itemCount = 0;
    QDateTime createdAt;

    bool operator==(const DashboardRecentOrder &) const = default;
};

// Everything the home screen shows, read at one moment.
struct DashboardData
{
    DashboardSummary summary;
    DashboardOrderSummary orderSummary;
    QList<DashboardCategoryShare> categoryShares; // largest first
    QList<DashboardProductPerformance> topProducts;
    QList<SaleEntity> recentSales;
    QList<DashboardRecentOrder> recentOrders;
    QList<ProductEntity> lowStockProducts;
};

} // namespace korvane
