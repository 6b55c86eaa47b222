#include "presentation/pages/orders/order_creation_dialog_state.h"

#include "domain/utils/math_engine.h"

#include <QUuid>

#include <cmath>

namespace korvane {

OrderCreationDialogState::OrderCreationDialogState(Container &container,
                                                   std::optional<OrderEntity> order,
                                                   QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_order(std::move(order))
    , m_orderId(m_order ? m_order->id : QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_deliveryDate(QDateTime::currentDateTime().addSecs(86400))
{
}

OrderCreationDialogState::~OrderCreationDialogState() = default;

void OrderCreationDialogState::start() {}

void OrderCreationDialogState::_closeWizard(const QString &storedOrderId)
{
    Q_EMIT closeRequested(storedOrderId);
}

namespace {

template<typename T>
bool orderStateAssign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

#define KORVANE_ORDER_STATE_SETTER(Name, Type, member)                                        \
    void OrderCreationDialogState::Name(Type value)                                           \
    {                                                                                         \
        if (orderStateAssign(member, value))                                                  \
            Q_EMIT changed();                                                                 \
    }

KORVANE_ORDER_STATE_SETTER(setSearchOpen, bool, m_isSearchOpen)
KORVANE_ORDER_STATE_SETTER(setSearchController, const QString &, m_searchText)
KORVANE_ORDER_STATE_SETTER(setSearchFocused, bool, m_searchFocused)
KORVANE_ORDER_STATE_SETTER(setProductScrollPosition, int, m_productScrollPosition)
KORVANE_ORDER_STATE_SETTER(setDeliveryDate, const QDateTime &, m_deliveryDate)
KORVANE_ORDER_STATE_SETTER(setNotesController, const QString &, m_notes)
KORVANE_ORDER_STATE_SETTER(setPaymentMethod, const QString &, m_paymentMethod)
KORVANE_ORDER_STATE_SETTER(setCashReceivedController, const QString &, m_cashReceived)
KORVANE_ORDER_STATE_SETTER(setKarmaCashController, const QString &, m_karmaCashText)
KORVANE_ORDER_STATE_SETTER(setKarmaCardController, const QString &, m_karmaCardText)
KORVANE_ORDER_STATE_SETTER(setKarmaDebtController, const QString &, m_karmaDebtText)
KORVANE_ORDER_STATE_SETTER(setPrintReceipt, bool, m_printReceipt)
KORVANE_ORDER_STATE_SETTER(setPrintLabel, bool, m_printLabel)
KORVANE_ORDER_STATE_SETTER(setSubmitting, bool, m_isSubmitting)
KORVANE_ORDER_STATE_SETTER(setDiscount, double, m_discount)
KORVANE_ORDER_STATE_SETTER(setAlreadyPaid, double, m_alreadyPaid)

#undef KORVANE_ORDER_STATE_SETTER

void OrderCreationDialogState::setReceiptCopies(int copies)
{
    if (orderStateAssign(m_receiptCopies, std::max(1, copies)))
        Q_EMIT changed();
}

void OrderCreationDialogState::setLabelCopies(int copies)
{
    if (orderStateAssign(m_labelCopies, std::max(1, copies)))
        Q_EMIT changed();
}

void OrderCreationDialogState::setCurrentStep(int step)
{
    if (step < 0 || step > 3 || step == m_currentStep)
        return;
    m_currentStep = step;
    Q_EMIT changed();
    Q_EMIT stepChanged(step);
}

void OrderCreationDialogState::setSelectedCustomer(std::optional<CustomerEntity> customer)
{
    const bool same = customer.has_value() == m_selectedCustomer.has_value()
            && (!customer || customer->id == m_selectedCustomer->id);
    m_selectedCustomer = std::move(customer);
    if (!same || m_selectedCustomer)
        Q_EMIT changed();
}

double OrderCreationDialogState::quantityOf(const QString &productId) const
{
    for (const OrderCartLine &line : m_cart)
        if (line.product.id == productId)
            return line.quantity;
    return 0.0;
}

bool OrderCreationDialogState::hasProduct(const QString &productId) const
{
    for (const OrderCartLine &line : m_cart)
        if (line.product.id == productId)
            return true;
    return false;
}

void OrderCreationDialogState::setQuantity(const ProductEntity &product, double quantity)
{
    for (OrderCartLine &line : m_cart) {
        if (line.product.id == product.id) {
            if (line.quantity == quantity)
                return;
            line.quantity = quantity;
            Q_EMIT changed();
            return;
        }
    }
    m_cart.append(OrderCartLine { product, quantity });
    Q_EMIT changed();
}

void OrderCreationDialogState::removeProduct(const QString &productId)
{
    const auto removed = m_cart.removeIf(
            [&](const OrderCartLine &line) { return line.product.id == productId; });
    if (removed > 0)
        Q_EMIT changed();
}

void OrderCreationDialogState::clearCart()
{
    if (m_cart.isEmpty())
        return;
    m_cart.clear();
    Q_EMIT changed();
}

double OrderCreationDialogState::cartQuantityTotal() const
{
    double total = 0.0;
    for (const OrderCartLine &line : m_cart)
        total += line.quantity;
    return total;
}

void OrderCreationDialogState::_nextStep()
{
    if (m_currentStep < 3)
        setCurrentStep(m_currentStep + 1);
}

void OrderCreationDialogState::_prevStep()
{
    if (m_currentStep > 0)
        setCurrentStep(m_currentStep - 1);
}

QCoro::Task<> OrderCreationDialogState::_pickDeliveryDate()
{
    co_return;
}

std::pair<QDateTime, QDateTime> OrderCreationDialogState::deliveryDateRange(const QDateTime &now)
{
    return { now.addSecs(-2592000), now.addSecs(31536000) };
}

QDateTime OrderCreationDialogState::deliveryDateOnDay(const QDate &day, const QDateTime &previous)
{
    const QTime time = previous.time();
    return QDateTime(day, QTime(time.hour(), time.minute()));
}

void OrderCreationDialogState::_showNotification(const QString &, bool) {}

void OrderCreationDialogState::_saveLabelPrinterSettings() {}

double OrderCreationDialogState::_subtotalAmount() const
{
    return MathEngine::calculateCartTotal(m_cart);
}

double OrderCreationDialogState::_totalAmount() const
{
    return std::max(0.0, _subtotalAmount() - m_discount);
}

double OrderCreationDialogState::_karmaCash() const { return 0.0; }
double OrderCreationDialogState::_karmaCard() const { return 0.0; }
double OrderCreationDialogState::_karmaDebt() const { return 0.0; }

MixedPaymentResult OrderCreationDialogState::_karmaResult() const
{
    return MixedPaymentCalculator::calculate(_karmaCash(), _karmaCard(), _karmaDebt(),
                                             _totalAmount());
}

bool OrderCreationDialogState::_karmaValid() const { return _karmaResult().isValid; }
double OrderCreationDialogState::_karmaRemainder() const { return _karmaResult().remaining; }

QString OrderCreationDialogState::_formatQuantity(double quantity)
{
    return QString::number(quantity);
}

QCoro::Task<> OrderCreationDialogState::_initExistingOrder() { co_return; }
QCoro::Task<> OrderCreationDialogState::_loadExistingPaymentInfo() { co_return; }
QCoro::Task<> OrderCreationDialogState::_loadLabelPrinterSettings() { co_return; }

} // namespace korvane
