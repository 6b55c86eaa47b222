#pragma once

#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "platform/clock/clock.h"

#include <QDateTime>

#include <memory>

namespace korvane::test {

// How a row's time is stored: the three forms the legacy tables hold.
enum class StoredTime { localText, utcText, epochMs };

inline const char *storedTimeName(StoredTime form)
{
    switch (form) {
    case StoredTime::localText:
        return "local";
    case StoredTime::utcText:
        return "utc";
    case StoredTime::epochMs:
        return "epoch";
    }
    return "?";
}

// A fresh legacy database at a pinned local "now", with rows written the way the program and
// the server write them, and the worker connection the figures read through.
class ReportFiguresTest : public LegacyDatabaseTest
{
protected:
    // Noon on 2 March 2026, local time.
    static QDateTime pinnedNow() { return QDateTime(QDate(2026, 3, 2), QTime(12, 0)); }

    ReportFiguresTest()
        : clock(std::make_shared<ManualClock>(pinnedNow()))
        , scopedClock(clock)
    {
        // The worker opens the file read-only, so it must exist with its schema.
        count(QStringLiteral("sales"));
    }

    static Json stored(const QDateTime &local, StoredTime form)
    {
        switch (form) {
        case StoredTime::localText:
            return toIso8601String(local);
        case StoredTime::utcText:
            return toIso8601String(local.toUTC());
        case StoredTime::epochMs:
            return local.toMSecsSinceEpoch();
        }
        return {};
    }

    void addSale(const QString &id, double total, double paid, const Json &createdAt,
                 const QString &status = QStringLiteral("completed"),
                 const Json &receiptNo = nullptr, int deleted = 0)
    {
        gateway.insert(QStringLiteral("sales"),
                       Json { { "id", id },
                              { "total_amount", total },
                              { "paid_amount", paid },
                              { "payment_method", "cash" },
                              { "status", status },
                              { "receipt_no", receiptNo },
                              { "is_deleted", deleted },
                              { "created_at", createdAt },
                              { "updated_at", createdAt } });
    }

    void addProduct(const QString &id, const QString &name, const Json &category,
                    const Json &quantity = 10, int active = 1)
    {
        gateway.insert(QStringLiteral("products"),
                       Json { { "id", id },
                              { "name", name },
                              { "price", 10.0 },
                              { "quantity", quantity },
                              { "category", category },
                              { "is_active", active },
                              { "created_at", "2026-01-01T00:00:00.000" },
                              { "updated_at", "2026-01-01T00:00:00.000" } });
    }

    void addSaleLine(const QString &saleId, const QString &productId, double quantity,
                     double subtotal)
    {
        gateway.insert(QStringLiteral("sale_items"),
                       Json { { "sale_id", saleId },
                              { "product_id", productId },
                              { "quantity", quantity },
                              { "unit_price", subtotal / quantity },
                              { "subtotal", subtotal },
                              { "created_at", "2026-03-01T00:00:00.000" } });
    }

    void addOrder(const QString &id, const QString &status, const Json &total,
                  const Json &createdAt, int deleted = 0)
    {
        gateway.insert(QStringLiteral("orders"),
                       Json { { "id", id },
                              { "order_number", QString(QStringLiteral("SP-") + id) },
                              { "status", status },
                              { "total_amount", total },
                              { "is_deleted", deleted },
                              { "created_at", createdAt },
                              { "updated_at", createdAt } });
    }

    void addOrderLine(const QString &orderId, const QString &productId, double quantity,
                      double unitPrice)
    {
        gateway.insert(QStringLiteral("order_items"),
                       Json { { "order_id", orderId },
                              { "product_id", productId },
                              { "product_name", productId },
                              { "quantity", quantity },
                              { "unit_price", unitPrice },
                              { "created_at", "2026-03-01T00:00:00.000" } });
    }

    std::shared_ptr<ReportReadConnection> reader() { return ReportReadConnection::forGateway(gateway); }

    std::shared_ptr<ManualClock> clock;
    ScopedClock scopedClock;
};

} // namespace korvane::test
