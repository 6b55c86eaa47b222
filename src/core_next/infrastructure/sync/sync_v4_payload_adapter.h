#pragma once

// Turns Core Next records into the sync events the outbox push sends, fixing each entity's
// payload field by field and refusing what the server would reject, with the server's own error
// codes in the messages. Only computes: nothing is written here.

#include "core_next/domain/models/core_next_records.h"
#include "core_next/domain/models/sync_mutation.h"

#include <QDateTime>

namespace korvane::core_next {

struct FinancialExtras
{
    qint64 causalSequence = 0;
    std::optional<QString> description;
    std::optional<QString> groupId;
};

struct CustomerExtras
{
    std::optional<QString> address;
    qint64 balanceCents = 0;
    // The customer's own limit: the server keeps what it is sent, so a fixed 0 would wipe it.
    qint64 creditLimitCents = 0;
    std::optional<QString> email;
    std::optional<QString> phone;
};

// What a checkout's "sale" event is made of, in the order the checkout has them.
struct SaleEventFacts
{
    QDateTime saleTime;
    std::optional<QString> customerId;
    MoneyCents debt;
    MoneyCents discount;
    QString idempotencyKey;
    QList<SaleOrderItemEntity> items;
    MoneyCents paid;
    QString saleId;
    QList<PaymentSplitEntity> payments;
    MoneyCents total;
};

class SyncV4PayloadAdapter
{
public:
    // Kuruş as lira with two decimals.
    static double toLira(MoneyCents amount);
    static double centsIntToLira(qint64 cents);

    // The "sale" event of a checkout (group the sale id, sequence 1). Throws ArgumentError for a
    // sale without lines or a bad line, StateError for totals or payments that do not add up.
    static SyncMutation buildSaleMutation(const SaleEventFacts &sale);

    // buildSaleMutation's event as its `sync_events` row, the payload written straight as the text
    // the row stores, without a tree of it; `paymentMethod` is the payload's, for the sale's
    // financial event.
    struct SaleEventRow
    {
        Json row;
        QString paymentMethod;
    };
    static SaleEventRow buildSaleEventRow(const SaleEventFacts &sale);

    // The "financial_transaction" event of a sale on account (group the sale id, sequence 2).
    static SyncMutation buildFinancialTransactionMutation(const QDateTime &time,
                                                          const QString &customerId,
                                                          MoneyCents debt,
                                                          MoneyCents paid,
                                                          const QString &paymentMethod,
                                                          const QString &saleId,
                                                          MoneyCents total);

    static SyncMutation buildFinancialMutation(const QDateTime &time,
                                               const QString &customerId,
                                               MoneyCents debt,
                                               const std::optional<QString> &eventId,
                                               const QString &transactionId,
                                               MoneyCents paid,
                                               const std::optional<QString> &paymentMethod,
                                               const std::optional<QString> &referenceId,
                                               MoneyCents amount,
                                               const QString &type,
                                               const FinancialExtras &extras = {});

    static SyncMutation buildCustomerMutation(const QString &customerId,
                                              const QString &eventId,
                                              bool deleted,
                                              const QString &name,
                                              const QString &operation,
                                              const QDateTime &time,
                                              const CustomerExtras &extras = {});

    static SyncMutation buildProductMutation(const QString &category,
                                             qint64 costCents,
                                             const QString &eventId,
                                             const std::optional<QString> &imageUrl,
                                             double criticalThreshold,
                                             qint64 minimumWeightGrams,
                                             const QString &name,
                                             qint64 priceCents,
                                             const QString &productId,
                                             const QString &saleType,
                                             double stockQuantity,
                                             const QString &unit,
                                             const QDateTime &time,
                                             std::optional<int> vatRate);
};

} // namespace korvane::core_next
