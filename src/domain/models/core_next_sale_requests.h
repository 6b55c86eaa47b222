#pragma once

// What the sales controller hands to the Core Next engine once the cut-over installed it: the
// counter's sale and return requests and the two executors that record them.

#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <type_traits>
#include <optional>

namespace korvane {

// An operation the running engine does not offer.
class UnsupportedOperationError : public AppError
{
public:
    using AppError::AppError;
};

// The Core Next engine's sale, handed in by the cut-over; the recorded sale or none.
struct CoreNextSaleRequest
{
    QString cashierName;
    QString customerId;
    double discountAmount = 0;
    QString idempotencyKey;
    QList<SaleItemInput> items;
    double paidAmount = 0;
    QString paymentMethod;
    std::optional<Json> terminalMetadata;
    std::optional<QString> userId;
    std::optional<QString> userRole;
};
using CoreNextSaleExecutor = std::function<std::optional<SaleEntity>(const CoreNextSaleRequest &)>;

struct CoreNextRefundRequest
{
    QString cashierName;
    QList<SaleItemInput> itemsToReturn;
    QString reason;
    QString refundMethod;
    QString saleId;
    std::optional<QString> userId;
    std::optional<QString> userRole;
    // One per return the user confirms: sent again, the same return is not booked twice.
    std::optional<QString> idempotencyKey;
};
// What a return would pay back, asked before it is made.
struct CoreNextRefundQuote
{
    qint64 amountCents = 0;
    qint64 cashRefundableCents = 0;
};

// Makes a return in the Core Next file and, when it can, says beforehand what it would pay back.
struct CoreNextRefundExecutor
{
    using Run = std::function<void(const CoreNextRefundRequest &)>;
    using Quote = std::function<CoreNextRefundQuote(const CoreNextRefundRequest &)>;

    template<class F>
        requires(!std::is_same_v<std::decay_t<F>, CoreNextRefundExecutor>
                 && std::is_invocable_v<const F &, const CoreNextRefundRequest &>)
    CoreNextRefundExecutor(F returning) // NOLINT(google-explicit-constructor)
        : run(std::move(returning))
    { }
    CoreNextRefundExecutor(Run returning, Quote quoting)
        : run(std::move(returning))
        , quote(std::move(quoting))
    { }

    void operator()(const CoreNextRefundRequest &request) const { run(request); }

    Run run;
    // None: this executor cannot say beforehand. Throws what keeps it from pricing the return.
    Quote quote;
};

} // namespace korvane
