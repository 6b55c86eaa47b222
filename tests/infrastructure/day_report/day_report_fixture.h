/*
 * Gives the day report tests a database they can fill row by row and a way to read the finished
 * report. The add helpers build a JSON row and insert it through the gateway, bypassing the
 * repository, so a test can store dates and statuses in whatever form it needs. Rows fall on kDay
 * at noon unless the caller gives another time, and report() then runs the real repository over
 * them.
 */
#pragma once

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/end_of_day_repository.h"
#include "platform/json/json.h"
#include "support/await_task.h"

namespace korvane::test {

// The real legacy schema in a fresh file, the day's rows written straight into the tables (also
// in the storage forms no current writer produces), and the day report read on its worker.
class DayReportTest : public LegacyDatabaseTest
{
protected:
    // The sales, ledger rows and orders of the helpers below name c1, so it has to exist first; c2
    // is there for figures that add up several customers.
    void SetUp() override
    {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c2"), "MEHMET"));
    }

    static inline const QDate kDay { 2024, 5, 13 };
    // Noon of the reported day, as local text.
    static Json at(int hour = 12, int dayOffset = 0)
    {
        return json::toIso8601(QDateTime(kDay.addDays(dayOffset), QTime(hour, 0)));
    }

    // Without metadata only the sales row is written. With metadata a ledger row of type sale
    // follows: sale k1 gets k1-ft, which refers back to k1 and carries the same total, paid amount
    // and time.
    void addSale(const QString &id,
                 double total,
                 double paid,
                 const QString &method,
                 const Json &createdAt = at(),
                 const Json &metadata = nullptr,
                 double discount = 0.0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["customer_id"] = "c1";
        row["total_amount"] = total;
        row["paid_amount"] = paid;
        row["discount_amount"] = discount;
        row["payment_method"] = method;
        row["status"] = "completed";
        row["created_at"] = createdAt;
        row["updated_at"] = createdAt;
        gateway.insert(QStringLiteral("sales"), row);
        if (!metadata.is_null())
            addLedger(id + QStringLiteral("-ft"), QStringLiteral("sale"), id, total, paid, method,
                      createdAt, metadata);
    }

    // The amount and the paid amount are separate, so a row can state a sum for which no money
    // moved, such as 90 with 0 paid. The time is JSON so that it can be text or a number of
    // milliseconds.
    void addLedger(const QString &id,
                   const QString &type,
                   const Json &referenceId,
                   double amount,
                   double paid,
                   const QString &method,
                   const Json &createdAt = at(),
                   const Json &metadata = nullptr)
    {
        Json row = Json::object();
        row["id"] = id;
        row["customer_id"] = "c1";
        row["type"] = type;
        row["reference_id"] = referenceId;
        row["amount"] = amount;
        row["paid_amount"] = paid;
        row["payment_method"] = method;
        row["metadata"] = metadata;
        row["created_at"] = createdAt;
        gateway.insert(QStringLiteral("financial_transactions"), row);
    }

    // With no delivery date, a delivered order is placed by its update time; a delivery date, when
    // given, takes precedence over it.
    void addOrder(const QString &id,
                  double total,
                  const QString &status,
                  const Json &createdAt,
                  const Json &updatedAt,
                  const Json &deliveredAt = nullptr)
    {
        Json row = Json::object();
        row["id"] = id;
        row["order_number"] = QString(QStringLiteral("SP-") + id);
        row["customer_id"] = "c1";
        row["total_amount"] = total;
        row["status"] = status;
        row["created_at"] = createdAt;
        row["updated_at"] = updatedAt;
        row["actual_delivery_date"] = deliveredAt;
        gateway.insert(QStringLiteral("orders"), row);
    }

    // A refund is dated noon of kDay, whatever the day of the sale it names.
    void addRefund(const QString &id,
                   const QString &saleId,
                   double amount,
                   const QString &method,
                   const QString &status = QStringLiteral("completed"))
    {
        Json row = Json::object();
        row["id"] = id;
        row["sale_id"] = saleId;
        row["amount"] = amount;
        row["refund_method"] = method;
        row["reason"] = "iade";
        row["status"] = status;
        row["created_at"] = at();
        gateway.insert(QStringLiteral("refunds"), row);
    }

    // Asks with a time in mid-afternoon, so the report has to work from the date alone.
    EndOfDayReport report(QDate day = kDay)
    {
        return awaitTask(repository.getReport(QDateTime(day, QTime(15, 30))));
    }

    EndOfDayRepository repository { gateway };
};

} // namespace korvane::test
