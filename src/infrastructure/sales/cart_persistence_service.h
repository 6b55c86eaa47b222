#pragma once

#include "domain/models/sales_flow_state.h"
#include "platform/prefs/preferences.h"

#include <QHash>

#include <memory>
#include <string>

namespace korvane {

// The counter's cart as it loads, with the defaults of absent keys.
struct SavedCart
{
    CartQuantities cartQuantities;
    CartProducts cartProducts;
    std::optional<CustomerEntity> selectedCustomer;
    QString paymentMethod = QStringLiteral("cash");
    double paidAmount = 0.0;
    qint64 paidAmountCents = 0;
    double discountAmount = 0.0;
    qint64 discountAmountCents = 0;
    double karmaCashTendered = 0.0;
    double karmaCashApplied = 0.0;
    double karmaCard = 0.0;
    double karmaDebt = 0.0;
    double karmaChange = 0.0;
    QString fsmStatus = QStringLiteral("idle");
    QString idempotencyKey;
};

// Keeps the cart in the fifteen `korvane_cart_` keys of the preference store so that it survives
// a crash or a restart. A save is one write of the store: a crash leaves the previous cart or
// this one, never a mix of both.
class CartPersistenceService
{
public:
    explicit CartPersistenceService(std::shared_ptr<Preferences> prefs);

    // Throws PreferencesWriteError when the store cannot write; the saved cart is then unchanged.
    void saveCart(const SalesFlowState &cart);
    // Never throws: a part that cannot be read comes back as its default.
    SavedCart loadCart() const;
    void clearCart();

private:
    // A line's `"id":{row}` as it was last saved, with the product it was written from: a scan
    // changes one line, and only that one is encoded again.
    struct SavedLine
    {
        ProductEntity product;
        std::string key;
        std::string member;
    };
    const SavedLine &savedLine(const QString &id, const ProductEntity &product);

    std::shared_ptr<Preferences> m_prefs;
    QHash<QString, SavedLine> m_lines;
};

} // namespace korvane
