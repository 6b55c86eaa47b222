/*
 * Reads and writes installment plans and their installments key by key, and derives from the
 * stored fields what is still owed and whether an installment is paid, due today or overdue.
 * Reading tolerates missing or unreadable times. The derived methods store nothing: the due checks
 * build on isPaid and parsedDueDate, and isPaid on remainingAmount, so a change to one of these
 * shows in the checks above it.
 */
#include "domain/models/installment_models.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/safe_money.h"
#include "platform/clock/clock.h"

#include <algorithm>

namespace korvane {
namespace {

// Reads a time and gives the fallback when the value is null, cannot be parsed or parses to an
// invalid time, so a valid fallback ensures a valid result.
QDateTime timeOr(const Json &row, const char *key, const QDateTime &fallback)
{
    const Json &value = row::field(row, key);
    if (value.is_null())
        return fallback;
    const std::optional<QDateTime> parsed = parseFlexibleNullableDateTime(value);
    return parsed && parsed->isValid() ? *parsed : fallback;
}

} // namespace

CustomerInstallmentPlanEntity CustomerInstallmentPlanEntity::fromMap(const Json &row)
{
    // The clock is read once, so a row missing both times gets exactly the same value for
    // created_at and updated_at.
    const QDateTime now = Clock::instance().now();
    // Designated initializers must follow the order in which the struct declares its members;
    // reordering the struct means reordering this list.
    return CustomerInstallmentPlanEntity {
        .id = row::text(row, "id"),
        .customerId = row::text(row, "customer_id"),
        .totalAmount = row::real(row, "total_amount"),
        .downPayment = row::real(row, "down_payment"),
        .installmentCount = row::integer(row, "installment_count", 1),
        .description = row::text(row, "description"),
        .status = row::text(row, "status", QStringLiteral("active")),
        .createdAt = timeOr(row, "created_at", now),
        .updatedAt = timeOr(row, "updated_at", now),
        .isSynced = row::integer(row, "is_synced"),
        .isDeleted = row::integer(row, "is_deleted"),
    };
}

Json CustomerInstallmentPlanEntity::toMap() const
{
    // The keys must match those fromMap reads. A new member needs a line in both methods, or it is
    // lost on the way through a row.
    Json map = Json::object();
    map["id"] = id;
    map["customer_id"] = customerId;
    map["total_amount"] = totalAmount;
    map["down_payment"] = downPayment;
    map["installment_count"] = installmentCount;
    map["description"] = description;
    map["status"] = status;
    map["created_at"] = row::timeText(createdAt);
    map["updated_at"] = row::timeText(updatedAt);
    map["is_synced"] = isSynced;
    map["is_deleted"] = isDeleted;
    return map;
}

double CustomerInstallmentPlanEntity::financedAmount() const
{
    // With a total of 1000 and a down payment of 250 this gives 750; a down payment of 1200 gives
    // 0 rather than -200.
    return std::max(totalAmount - downPayment, 0.0);
}

CustomerInstallmentEntity CustomerInstallmentEntity::fromMap(const Json &row)
{
    const QDateTime now = Clock::instance().now();
    // No fallback to now here, unlike the other times: a missing paid_at has to stay empty, or an
    // unpaid installment would gain a payment time.
    std::optional<QDateTime> paidAt = parseFlexibleNullableDateTime(row::field(row, "paid_at"));
    // An invalid time is dropped, so a paidAt read from a row holds a valid time whenever it is
    // set.
    if (paidAt && !paidAt->isValid())
        paidAt.reset();
    return CustomerInstallmentEntity {
        .id = row::text(row, "id"),
        .planId = row::text(row, "plan_id"),
        .customerId = row::text(row, "customer_id"),
        .installmentNo = row::integer(row, "installment_no", 1),
        .amount = row::real(row, "amount"),
        .paidAmount = row::real(row, "paid_amount"),
        .dueDate = row::text(row, "due_date"),
        .status = row::text(row, "status", QStringLiteral("pending")),
        .paidAt = paidAt,
        .financialTransactionId = row::optionalText(row, "financial_transaction_id"),
        .createdAt = timeOr(row, "created_at", now),
        .updatedAt = timeOr(row, "updated_at", now),
        .isSynced = row::integer(row, "is_synced"),
        .isDeleted = row::integer(row, "is_deleted"),
    };
}

Json CustomerInstallmentEntity::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["plan_id"] = planId;
    map["customer_id"] = customerId;
    map["installment_no"] = installmentNo;
    map["amount"] = amount;
    map["paid_amount"] = paidAmount;
    map["due_date"] = dueDate;
    map["status"] = status;
    // The key is written even without a payment, as an explicit null.
    map["paid_at"] = paidAt ? row::timeText(*paidAt) : Json();
    map["financial_transaction_id"] = row::optionalJson(financialTransactionId);
    map["created_at"] = row::timeText(createdAt);
    map["updated_at"] = row::timeText(updatedAt);
    map["is_synced"] = isSynced;
    map["is_deleted"] = isDeleted;
    return map;
}

double CustomerInstallmentEntity::remainingAmount() const
{
    // An overpaid installment, say 120 paid on 100, has 0 left, not -20.
    return std::max(SafeMoney::subtract(amount, paidAmount), 0.0);
}

std::optional<QDate> CustomerInstallmentEntity::parsedDueDate() const
{
    // The first ten characters are tried first, so "2024-03-15T22:30:00Z" is due on 15 March as
    // written, with no shift to the local zone.
    QDate date = QDate::fromString(dueDate.left(10), Qt::ISODate);
    if (!date.isValid()) {
        // Text that does not start with an ISO date goes to the flexible parser; its result is an
        // instant, so the day is taken in local time.
        const std::optional<QDateTime> when = parseFlexibleNullableDateTime(Json(dueDate));
        if (when && when->isValid())
            date = when->toLocalTime().date();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool CustomerInstallmentEntity::isPaid() const
{
    // Either condition is enough: the status wins even if an amount is left, and a zero remainder
    // counts even if the status still says "partial".
    return status == QStringLiteral("paid") || SafeMoney::isZero(remainingAmount());
}

bool CustomerInstallmentEntity::isDueToday() const
{
    const std::optional<QDate> due = parsedDueDate();
    // An unreadable due date makes both this check and isOverdue false.
    return !isPaid() && due && *due == Clock::instance().now().date();
}

bool CustomerInstallmentEntity::isOverdue() const
{
    const std::optional<QDate> due = parsedDueDate();
    // Strictly before today: an installment due on 15 March is due today on the 15th and overdue
    // from the 16th.
    return !isPaid() && due && *due < Clock::instance().now().date();
}

} // namespace korvane
