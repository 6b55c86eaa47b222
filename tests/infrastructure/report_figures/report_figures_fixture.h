#pragma once

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "platform/json/json.h"
#include "support/await_task.h"

namespace korvane::test {

// The real legacy schema in a fresh file, rows written straight into the tables (including the
// forms no current writer produces), and the report repository reading them on its worker.
class ReportFiguresTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override { gateway.rawQuery(QStringLiteral("SELECT 1")); }

    // A stored time of `when` in one of the three forms rows hold.
    enum class Stored { local, utc, epochMs };
    static Json stored(const QDateTime &when, Stored form)
    {
        switch (form) {
        case Stored::local:
            return json::toIso8601(when.toLocalTime());
        case Stored::utc:
            return json::toIso8601(when.toUTC());
        case Stored::epochMs:
            break;
        }
        return when.toMSecsSinceEpoch();
    }

    void addProduct(const QString &id,
                    const QString &name,
                    const Json &category = "Genel",
                    const Json &vat = 20)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["price"] = 10.0;
        row["quantity"] = 100;
        row["category"] = category;
        row["vat"] = vat;
        row["created_at"] = "2026-01-01T10:00:00.000";
        row["updated_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    void addSale(const QString &id,
                 double total,
                 double paid,
                 const Json &createdAt,
                 const QString &status = QStringLiteral("completed"),
                 const Json &receiptNo = nullptr,
                 int deleted = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["total_amount"] = total;
        row["paid_amount"] = paid;
        row["status"] = status;
        row["receipt_no"] = receiptNo;
        row["is_deleted"] = deleted;
        row["created_at"] = createdAt;
        row["updated_at"] = createdAt;
        gateway.insert(QStringLiteral("sales"), row);
    }

    void addSaleLine(const QString &saleId, const QString &productId, double quantity, double subtotal)
    {
        Json row = Json::object();
        row["id"] = QString(saleId + QLatin1Char('-') + QString::number(++m_lines));
        row["sale_id"] = saleId;
        row["product_id"] = productId;
        row["quantity"] = quantity;
        row["unit_price"] = quantity != 0 ? subtotal / quantity : 0.0;
        row["subtotal"] = subtotal;
        row["created_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("sale_items"), row);
    }

    void addOrder(const QString &id, const Json &createdAt, const QString &status, int deleted = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["order_number"] = id;
        row["status"] = status;
        row["is_deleted"] = deleted;
        row["created_at"] = createdAt;
        row["updated_at"] = createdAt;
        gateway.insert(QStringLiteral("orders"), row);
    }

    void addOrderLine(const QString &orderId,
                      const QString &productId,
                      double quantity,
                      double unitPrice)
    {
        Json row = Json::object();
        row["id"] = QString(orderId + QLatin1Char('-') + QString::number(++m_lines));
        row["order_id"] = orderId;
        row["product_id"] = productId;
        row["quantity"] = quantity;
        row["unit_price"] = unitPrice;
        row["created_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("order_items"), row);
    }

    void addLedger(const QString &type,
                   double amount,
                   double paid,
                   const Json &createdAt,
                   const QString &customerId = QString(),
                   const Json &referenceId = nullptr)
    {
        Json row = Json::object();
        row["id"] = QString(QStringLiteral("ft-") + QString::number(++m_lines));
        row["type"] = type;
        row["customer_id"] = customerId.isEmpty() ? Json(nullptr) : Json(customerId);
        row["reference_id"] = referenceId;
        row["amount"] = amount;
        row["paid_amount"] = paid;
        row["debt_amount"] = amount - paid;
        row["created_at"] = createdAt;
        row["logical_clock"] = m_lines;
        gateway.insert(QStringLiteral("financial_transactions"), row);
    }

    // A return of `amount` from the sale `saleId`, taken at `createdAt`.
    void addRefund(const QString &saleId,
                   double amount,
                   const Json &createdAt,
                   const QString &method = QStringLiteral("cash"))
    {
        Json row = Json::object();
        row["id"] = QString(QStringLiteral("r-") + QString::number(++m_lines));
        row["sale_id"] = saleId;
        row["amount"] = amount;
        row["refund_method"] = method;
        row["reason"] = "iade";
        row["status"] = "completed";
        row["created_at"] = createdAt;
        gateway.insert(QStringLiteral("refunds"), row);
    }

    void addCustomer(const QString &id, const QString &name, const Json &createdAt, int active = 1)
    {
        Json row = customer(id, name);
        row["created_at"] = createdAt;
        row["is_active"] = active;
        gateway.insert(QStringLiteral("customers"), row);
    }

    // Balances as the customer's ledger would leave them, set after the rows (the triggers move
    // them on every ledger insert).
    void setBalance(const QString &id, double balance)
    {
        gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = ? WHERE id = ?"),
                          { balance, id });
    }

    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return awaitTask(std::move(task), 30'000);
    }

    SqliteReportRepository repo { gateway };
    int m_lines = 0;
};

} // namespace korvane::test
