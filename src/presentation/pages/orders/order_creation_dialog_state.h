#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/product_entity.h"
#include "domain/services/mixed_payment_calculator.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class Container;

// One line of the wizard's cart: the product record stored first and its quantity (pieces, or
// kilograms for a weighed product).
struct OrderCartLine
{
    ProductEntity product;
    double quantity = 0.0;
};

// The order wizard's shared state: every step view reads it and changes it only through the
// setters, each of which emits changed() when the value really changed. It lives as long as the
// wizard; work that completes after close() changes nothing.
class OrderCreationDialogState : public QObject
{
    Q_OBJECT
public:
    // `order` opens the wizard in edit mode. Nothing is loaded until start() (the frame calls it
    // once it is built), so a test can construct the state alone.
    OrderCreationDialogState(Container &container,
                             std::optional<OrderEntity> order = std::nullopt,
                             QObject *parent = nullptr);
    ~OrderCreationDialogState() override;

    Container &container() const { return m_container; }
    const std::optional<OrderEntity> &order() const { return m_order; }
    bool isEditMode() const { return m_order.has_value(); }

    // The order's id for the whole life of the wizard: the edited order's, or one drawn at
    // construction, so a retried confirm stores and charges under the same id.
    const QString &_orderId() const { return m_orderId; }

    // The widget over which the wizard opens its dialogs (date picker); the frame sets it.
    void setHost(QWidget *host) { m_host = host; }
    QWidget *host() const { return m_host; }

    // Applies the settings, starts the label-choice load and the edit-mode load (not awaited).
    void start();
    // The wizard is gone for the user: later loads and notices do nothing.
    void close() { m_open = false; }
    bool isOpen() const { return m_open; }
    // Asks the frame to close the wizard with the stored order's id (empty: no value).
    void _closeWizard(const QString &storedOrderId = {});

    // --- fields --------------------------------------------------------------------------
    int _currentStep() const { return m_currentStep; }
    void setCurrentStep(int step);
    const std::optional<CustomerEntity> &_selectedCustomer() const { return m_selectedCustomer; }
    void setSelectedCustomer(std::optional<CustomerEntity> customer);

    const QList<OrderCartLine> &_cart() const { return m_cart; }
    // The line's quantity, or 0 when the product is not in the cart.
    double quantityOf(const QString &productId) const;
    bool hasProduct(const QString &productId) const;
    // Adds the product at the end, or changes the quantity of its line and keeps the record that
    // was stored first.
    void setQuantity(const ProductEntity &product, double quantity);
    void removeProduct(const QString &productId);
    void clearCart();
    // Sum of all line quantities.
    double cartQuantityTotal() const;

    bool _isSearchOpen() const { return m_isSearchOpen; }
    void setSearchOpen(bool open);
    const QString &_searchController() const { return m_searchText; }
    void setSearchController(const QString &text);
    // Whether the product search field holds the keyboard focus (scans are not taken then).
    bool _searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);
    int _productScrollPosition() const { return m_productScrollPosition; }
    void setProductScrollPosition(int position);

    const QDateTime &_deliveryDate() const { return m_deliveryDate; }
    void setDeliveryDate(const QDateTime &date);
    const QString &_notesController() const { return m_notes; }
    void setNotesController(const QString &text);

    const QString &_paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    const QString &_cashReceivedController() const { return m_cashReceived; }
    void setCashReceivedController(const QString &text);
    const QString &_karmaCashController() const { return m_karmaCashText; }
    void setKarmaCashController(const QString &text);
    const QString &_karmaCardController() const { return m_karmaCardText; }
    void setKarmaCardController(const QString &text);
    const QString &_karmaDebtController() const { return m_karmaDebtText; }
    void setKarmaDebtController(const QString &text);

    bool _printReceipt() const { return m_printReceipt; }
    void setPrintReceipt(bool print);
    int _receiptCopies() const { return m_receiptCopies; }
    // Copy counts are never below 1.
    void setReceiptCopies(int copies);
    bool _printLabel() const { return m_printLabel; }
    void setPrintLabel(bool print);
    int _labelCopies() const { return m_labelCopies; }
    void setLabelCopies(int copies);

    bool _isSubmitting() const { return m_isSubmitting; }
    void setSubmitting(bool submitting);
    double _discount() const { return m_discount; }
    void setDiscount(double lira);
    double _alreadyPaid() const { return m_alreadyPaid; }
    void setAlreadyPaid(double lira);

    // --- steps, dialogs, notices -----------------------------------------------------------
    void _nextStep();
    void _prevStep();
    // Opens the day picker over host(); a picked day keeps the hour and minute of the previous
    // delivery date.
    QCoro::Task<> _pickDeliveryDate();
    // The day range the picker offers: 30 days back to 365 days ahead of now.
    static std::pair<QDateTime, QDateTime> deliveryDateRange(const QDateTime &now);
    // `day` at the hour and minute of `previous`, seconds dropped.
    static QDateTime deliveryDateOnDay(const QDate &day, const QDateTime &previous);
    void _showNotification(const QString &text, bool isError = false);

    // Stores the label switch and copies in the settings, so the next wizard starts with them.
    void _saveLabelPrinterSettings();

    // --- getters, computed afresh ----------------------------------------------------------
    double _subtotalAmount() const;
    double _totalAmount() const;
    double _karmaCash() const;
    double _karmaCard() const;
    double _karmaDebt() const;
    MixedPaymentResult _karmaResult() const;
    bool _karmaValid() const;
    double _karmaRemainder() const;

    // Whole numbers as integers, others with up to three decimals and a point, trailing zeros
    // removed.
    static QString _formatQuantity(double quantity);

    // The edit-mode load and the label-choice load, awaitable for tests; start() runs them.
    QCoro::Task<> _initExistingOrder();
    QCoro::Task<> _loadExistingPaymentInfo();
    QCoro::Task<> _loadLabelPrinterSettings();

Q_SIGNALS:
    void changed();
    void stepChanged(int step);
    void closeRequested(const QString &storedOrderId);

private:
    Container &m_container;
    std::optional<OrderEntity> m_order;
    QString m_orderId;
    QPointer<QWidget> m_host;
    bool m_open = true;

    int m_currentStep = 0;
    std::optional<CustomerEntity> m_selectedCustomer;
    QList<OrderCartLine> m_cart;
    bool m_isSearchOpen = false;
    QString m_searchText;
    bool m_searchFocused = false;
    int m_productScrollPosition = 0;
    QDateTime m_deliveryDate;
    QString m_notes;
    QString m_paymentMethod;
    QString m_cashReceived;
    QString m_karmaCashText;
    QString m_karmaCardText;
    QString m_karmaDebtText;
    bool m_printReceipt = true;
    int m_receiptCopies = 1;
    bool m_printLabel = true;
    int m_labelCopies = 1;
    bool m_isSubmitting = false;
    double m_discount = 0.0;
    double m_alreadyPaid = 0.0;
};

} // namespace korvane
