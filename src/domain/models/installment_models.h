#pragma once

#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// A customer's debt turned into monthly installments: the whole debt, a down payment taken at
// once, and the financed rest split over `installmentCount` installments. A plain value: a change
// is a new row written by the installment repository.
struct CustomerInstallmentPlanEntity
{
    QString id {};
    QString customerId {};
    double totalAmount = 0.0;
    double downPayment = 0.0;
    qint64 installmentCount = 1;
    QString description {};
    // "active", "completed" or "cancelled".
    QString status = QStringLiteral("active");
    QDateTime createdAt {};
    QDateTime updatedAt {};
    qint64 isSynced = 0;
    qint64 isDeleted = 0;

    // Reads a row or a sync payload; numbers written as text are read as numbers, as the other
    // legacy records do. Missing times are now.
    static CustomerInstallmentPlanEntity fromMap(const Json &row);
    // The row, which is also the sync payload.
    Json toMap() const;

    // Total less down payment, never below 0.
    double financedAmount() const;
};

// One installment of a plan, due on `dueDate` ("yyyy-MM-dd", compared as text by the queries).
struct CustomerInstallmentEntity
{
    QString id {};
    QString planId {};
    QString customerId {};
    qint64 installmentNo = 1;
    double amount = 0.0;
    double paidAmount = 0.0;
    QString dueDate {};
    // "pending", "partial", "paid" or "cancelled".
    QString status = QStringLiteral("pending");
    std::optional<QDateTime> paidAt {};
    // The ledger row of the latest payment.
    std::optional<QString> financialTransactionId {};
    QDateTime createdAt {};
    QDateTime updatedAt {};
    qint64 isSynced = 0;
    qint64 isDeleted = 0;

    static CustomerInstallmentEntity fromMap(const Json &row);
    Json toMap() const;

    // What is left to pay, through kuruş, never below 0.
    double remainingAmount() const;
    // The due date as a calendar date; none when the text is no date.
    std::optional<QDate> parsedDueDate() const;
    // Paid by status, or because the paid amount reaches the amount in kuruş.
    bool isPaid() const;
    // Against the local calendar day of the process clock; a paid installment is neither.
    bool isDueToday() const;
    bool isOverdue() const;
};

} // namespace korvane
