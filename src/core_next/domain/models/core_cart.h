#pragma once

// The Core Next cart: immutable lines and totals in whole kuruş, as the checkout checks and
// stores them.

#include "core_next/domain/models/core_next_records.h"

#include <functional>

namespace korvane::core_next {

struct CoreCartItem
{
    ProductEntity product;
    // Pieces, or grams when the line is weighed.
    qint64 quantity = 0;
    // Per piece, or per kilogram when weighed.
    MoneyCents unitPrice;
    MoneyCents lineDiscount;
    bool isWeighed = false;

    // Never below 0; a weighed line is priced by the gram with halves of a kuruş away from zero.
    MoneyCents lineTotal() const;
    CoreCartItem copyWith(qint64 newQuantity) const;
};

struct CoreSalesFlowState
{
    QList<CoreCartItem> items;
    std::optional<CustomerEntity> selectedCustomer;
    MoneyCents generalDiscount;
    QList<PaymentSplitEntity> paymentSplits;
    bool isSubmitting = false;
    std::optional<SaleOrderEntity> lastSale;
    std::optional<QString> errorMessage;

    bool isEmpty() const { return items.isEmpty(); }
    MoneyCents subtotal() const;
    // subtotal less the general discount, never below 0.
    MoneyCents total() const;
    // The parts that are not on account.
    MoneyCents paidTotal() const;
    // total less paid, never below 0.
    MoneyCents debtTotal() const;

    struct Changes
    {
        std::optional<QList<CoreCartItem>> items;
        std::optional<std::function<std::optional<CustomerEntity>()>> selectedCustomer;
        std::optional<MoneyCents> generalDiscount;
        std::optional<QList<PaymentSplitEntity>> paymentSplits;
        std::optional<bool> isSubmitting;
        std::optional<std::function<std::optional<QString>()>> errorMessage;
    };
    // Absent values stay; `lastSale` always stays.
    CoreSalesFlowState copyWith(const Changes &changes) const;
};

} // namespace korvane::core_next
