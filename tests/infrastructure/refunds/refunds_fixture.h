/*
 * Extends the ledger test database with real product storage and stock handling, so that tests can
 * return goods and see the stock move. Sales are inserted directly as rows, which lets a test
 * choose payment and discount freely without running a sale. The stock service publishes through
 * the process-wide EventPublisher, the one tests subscribe to.
 */
#pragma once

#include "infrastructure/ledger/ledger_fixture.h"

#include "domain/events/event_publisher.h"
#include "domain/models/row_fields.h"
#include "domain/services/inventory_service.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

namespace korvane::test {

// The ledger database with the real product store and stock service, and sales written as
// rows the way the sale repository stores them.
class RefundsDatabaseTest : public LedgerDatabaseTest
{
protected:
    struct Line
    {
        // The product must already exist, as addProduct leaves it, unless foreign keys are
        // switched off.
        const char *product;
        double quantity;
        // Price of the whole quantity before the sale's discount.
        double subtotal;
    };

    // A sale whose line ids are "<sale>-<position>"; stock stays as addProduct left it.
    void addSale(const QString &id,
                 const QString &customerId,
                 const QList<Line> &lines,
                 double paid,
                 double discount = 0.0)
    {
        // The total is derived from the lines: 60 and 40 with a discount of 10 give 90. The paid
        // amount is independent of it, so a sale can be left partly or wholly unpaid.
        double subtotal = 0.0;
        for (const Line &line : lines)
            subtotal += line.subtotal;
        Json sale = Json::object();
        sale["id"] = id;
        sale["customer_id"] = customerId;
        sale["total_amount"] = subtotal - discount;
        sale["paid_amount"] = paid;
        sale["discount_amount"] = discount;
        // Only a sale with nothing paid counts as debt; a partly paid one is still stored as cash.
        sale["payment_method"] = paid > 0 ? "cash" : "debt";
        sale["created_at"] = "2026-12-01T10:00:00.000";
        sale["updated_at"] = "2026-12-01T10:00:00.000";
        gateway.insert(QStringLiteral("sales"), sale);
        int position = 0;
        for (const Line &line : lines) {
            Json row = Json::object();
            // Positions start at 1, so the second line of s-two is s-two-2.
            row["id"] = QString(id + QStringLiteral("-") + QString::number(++position));
            row["sale_id"] = id;
            row["product_id"] = line.product;
            row["quantity"] = line.quantity;
            // Left unrounded, and the quantity must not be zero: 10 for three pieces gives
            // 3.333...
            row["unit_price"] = line.subtotal / line.quantity;
            row["subtotal"] = line.subtotal;
            row["created_at"] = "2026-12-01T10:00:00.000";
            gateway.insert(QStringLiteral("sale_items"), row);
        }
    }

    double stock(const QString &productId)
    {
        // The product must exist, since the first row is read without a check.
        return gateway
                .rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                          { productId })
                .at(0)["quantity"]
                .get<double>();
    }

    Json saleRow(const QString &id)
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM sales WHERE id = ?"), { id }).at(0);
    }

    // Declared before the stock service, whose initializer uses it; members are built in this
    // order.
    std::shared_ptr<SqliteProductRepository> products
            = std::make_shared<SqliteProductRepository>(gatewayRef);
    std::shared_ptr<InventoryService> inventory
            = std::make_shared<InventoryService>(products, EventPublisher::instance());
};

} // namespace korvane::test
