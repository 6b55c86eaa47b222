#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace korvane {

class Container;
struct SaleEntity;

// One recorded sale: the summary, its items with their totals, what was paid and what is still
// open, and while the sale is neither cancelled nor refunded the invoice, partial payment and
// return actions. It reads only; the dialogs it opens write and invalidate the sale, and the
// screen renders it again. The open amount is the engine's, so the button and the dialog offer
// exactly what a payment may settle.
class SaleDetailsPage : public QWidget
{
    Q_OBJECT
public:
    SaleDetailsPage(Container &container, QString saleId, QWidget *parent = nullptr);

    const QString &saleId() const { return m_saleId; }

Q_SIGNALS:
    // The back arrow of the top bar.
    void closeRequested();

private:
    void render();
    QWidget *buildSummary(const SaleEntity &sale, const QString &customerName);
    QWidget *buildItems(const SaleEntity &sale);
    QWidget *buildPayment(const SaleEntity &sale, qint64 remainingCents);
    QWidget *buildActions(const SaleEntity &sale, qint64 remainingCents);

    Container &m_container;
    QString m_saleId;
    // The customer whose record the screen follows; a sale keeps its customer.
    QString m_listenedCustomer;
    QVBoxLayout *m_body = nullptr;
};

} // namespace korvane
