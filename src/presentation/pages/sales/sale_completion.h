#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/sale_entity.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class Container;

// Turns the counter's cart into a recorded sale: the checks, the card terminal when a card part
// is paid on a configured one, the sale under the cart's idempotency key, the card commit, the
// receipt and the notices. The screen owns it; its notices appear only while the screen is shown.
// From the press until the sale is recorded or the payment failed the cart is processing, so
// nothing changes what the terminal is charging for.
//
// An attempt does not depend on the screen nor on this object: once started it runs to its end
// on shared state, so a card the terminal approved always ends in a recorded sale or in a journal
// row marked unreconciled, even when the screen went away while the terminal waited. A retry
// under the same key never charges the card again: it records the sale against the approval
// already taken.
class SaleCompletion : public QObject
{
    Q_OBJECT
public:
    using InvoiceAction = std::function<void(const SaleEntity &, std::optional<CustomerEntity>)>;

    SaleCompletion(Container &container, QWidget *screen, QObject *parent = nullptr);
    ~SaleCompletion() override;

    // The whole completion from the cart as it stands. While an attempt runs, a second call
    // starts nothing.
    QCoro::Task<void> submitSale();
    bool isRunning() const;

    // What "Fatura Kes" on the sale notice opens; the pending notice until one is set.
    void setInvoiceAction(InvoiceAction action);
    // The click played after a sale when the shop's settings ask for it.
    void setClickSound(std::function<void()> click);

Q_SIGNALS:
    void saleCompleted(const SaleEntity &sale);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace korvane
