#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/product_entity.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace korvane {

enum class SalesFlowStatus {
    idle,
    customerSelected,
    productsAdded,
    paymentPending,
    processing,
    completed,
    failed
};

enum class SalesFlowEvent {
    selectCustomer,
    deselectCustomer,
    addProduct,
    removeProduct,
    clearCart,
    proceedToPayment,
    submitPayment,
    completePayment,
    failPayment,
    reset,
    restoreSession
};

// The bare name ("paymentPending"), as the saved cart and the audit rows store it.
QString salesFlowStatusName(SalesFlowStatus status);
QString salesFlowEventName(SalesFlowEvent event);
// "SalesFlowStatus." / "SalesFlowEvent." and the name.
QString salesFlowStatusText(SalesFlowStatus status);
QString salesFlowEventText(SalesFlowEvent event);
std::optional<SalesFlowStatus> salesFlowStatusNamed(const QString &name);

// The next status by the cart's fixed transition table; an invalid transition throws StateError.
SalesFlowStatus salesFlowTransition(SalesFlowStatus from, SalesFlowEvent event);

// Keys in insertion order, which is the cart's display order.
template<class V>
class CartMap
{
public:
    const std::vector<std::pair<QString, V>> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }

    const V *find(const QString &key) const
    {
        for (const auto &entry : m_entries)
            if (entry.first == key)
                return &entry.second;
        return nullptr;
    }
    // The same, looking first at place `at`: the quantities and the products of a cart keep one
    // order, so a line's pair is found at once instead of by a walk over the cart.
    const V *find(const QString &key, std::size_t at) const
    {
        if (at < m_entries.size() && m_entries[at].first == key)
            return &m_entries[at].second;
        return find(key);
    }
    // An existing key keeps its place.
    void set(const QString &key, V value)
    {
        for (auto &entry : m_entries)
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        m_entries.emplace_back(key, std::move(value));
    }
    // The key goes to the end of the order.
    void moveToEnd(const QString &key, V value)
    {
        remove(key);
        m_entries.emplace_back(key, std::move(value));
    }
    void remove(const QString &key)
    {
        std::erase_if(m_entries, [&](const auto &entry) { return entry.first == key; });
    }

private:
    std::vector<std::pair<QString, V>> m_entries;
};

using CartQuantities = CartMap<qint64>;
using CartProducts = CartMap<ProductEntity>;

// Kuruş of the lines whose product record is known; a quantity without one counts nothing.
// Pieces are unit price × count, weighed lines grams at the price per kilogram.
qint64 cartSubtotalCents(const CartQuantities &quantities, const CartProducts &products);

// The counter's cart: an immutable value the sales flow replaces as a whole.
struct SalesFlowState
{
    SalesFlowStatus status = SalesFlowStatus::idle;
    CartQuantities cartQuantities;
    CartProducts cartProducts;
    std::optional<CustomerEntity> selectedCustomer;
    QString paymentMethod = QStringLiteral("cash");
    double paidAmount = 0.0;
    double discountAmount = 0.0;
    double karmaCashTendered = 0.0;
    double karmaCashApplied = 0.0;
    double karmaCard = 0.0;
    double karmaDebt = 0.0;
    double karmaChange = 0.0;
    bool isSubmitting = false;
    QString idempotencyKey;

    qint64 subtotalCents() const { return cartSubtotalCents(cartQuantities, cartProducts); }
    double subtotal() const { return static_cast<double>(subtotalCents()) / 100.0; }
    qint64 discountAmountCents() const;
    qint64 paidAmountCents() const;
    // Subtotal less discount, never below 0.
    qint64 totalCents() const;
    double total() const { return static_cast<double>(totalCents()) / 100.0; }
};

} // namespace korvane
