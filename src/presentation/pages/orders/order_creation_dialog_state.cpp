/*
 * Holds what the wizard's steps edit (customer, cart, delivery date, payment split, print choices)
 * and reports each change through changed(), with stepChanged and closeRequested for the frame
 * around it. start() takes over the print settings and the edited order's plain fields at once,
 * then queues the load of its customer, cart and payments for the event loop. Totals and the karma
 * result are computed from the current fields whenever they are asked for, not stored. The
 * coroutines that write results back first check that the object still exists and is still open.
 */
#include "presentation/pages/orders/order_creation_dialog_state.h"

#include "domain/models/row_fields.h"
#include "domain/printing/printing_repository.h"
#include "domain/utils/math_engine.h"
#include "domain/utils/money_input.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/customer_picker_widget.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QCoro/QCoroSignal>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

// An edited order keeps its id, while a new one gets its UUID here, before anything is stored.
// m_orderId reads m_order and not the moved-from parameter, so m_order must be declared before it.
// The delivery date starts 24 hours (86400 s) from now.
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

void OrderCreationDialogState::start()
{
    // A second call would queue the load again and overwrite what the user has entered since.
    if (m_started)
        return;
    m_started = true;
    const auto settings = m_container.read(settingsNotifierProvider)->state();
    // While no settings value is available the copy count keeps its initial value.
    if (const Settings *stored = settings.valueOrNull())
        setReceiptCopies(stored->printCopies);
    // This coroutine contains no co_await, so it has run to its end when the call returns.
    _loadLabelPrinterSettings();
    // The fields are written directly instead of through their setters, so listeners get one
    // changed() for all three.
    if (m_order) {
        m_notes = m_order->notes.value_or(QString());
        m_deliveryDate = m_order->expectedDeliveryDate.value_or(
                QDateTime::currentDateTime().addSecs(86400));
        m_discount = m_order->discountAmount;
        Q_EMIT changed();
    }
    // After the first frame: the wizard's own searches start empty, the edit load follows.
    QPointer<OrderCreationDialogState> self(this);
    QMetaObject::invokeMethod(
            this,
            [self] {
                // The wizard can be closed but not yet deleted when the queued call runs, so the
                // pointer check alone is not enough.
                if (!self || !self->m_open)
                    return;
                Container &box = self->m_container;
                box.read(ordersProductSearchQueryProvider)->setState(QString());
                box.read(ordersProductCategoryFilterProvider)->setState(std::nullopt);
                ordersCustomerPickerConfig().updateSearchQuery(box, QString());
                if (self->m_order)
                    self->_initExistingOrder();
            },
            Qt::QueuedConnection);
}

// Only asks for closing; the frame reacts to the signal and ends the overlay. An empty id stands
// for leaving without a stored order.
void OrderCreationDialogState::_closeWizard(const QString &storedOrderId)
{
    Q_EMIT closeRequested(storedOrderId);
}

namespace {

// Tells the setters whether anything changed. An input that writes its own text back therefore
// causes no further changed(), which keeps a field and its listener from calling each other
// endlessly. T is deduced from both arguments, so field and value need the same type.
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

// These store the value as given. The karma amounts stay the raw text of their fields and are
// parsed only when _karmaCash, _karmaCard or _karmaDebt is called.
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
    // Clamped before the comparison: 0 or -3 becomes 1, and if the count was already 1 no signal
    // goes out.
    if (orderStateAssign(m_receiptCopies, std::max(1, copies)))
        Q_EMIT changed();
}

void OrderCreationDialogState::setLabelCopies(int copies)
{
    if (orderStateAssign(m_labelCopies, std::max(1, copies)))
        Q_EMIT changed();
}

// NaN would fail the upper limit too, but negative infinity would pass it, hence the isfinite
// test. kMaxQuantity itself is still accepted.
bool OrderCreationDialogState::isAcceptableQuantity(double quantity)
{
    return std::isfinite(quantity) && quantity <= kMaxQuantity;
}

QString OrderCreationDialogState::quantityTooLargeMessage()
{
    return QStringLiteral("Geçersiz miktar: bir satıra en fazla %1 girilebilir.")
            .arg(_formatQuantity(kMaxQuantity));
}

// A step outside 0..3 or equal to the current one is ignored without a signal. The number is
// stored before either signal, so listeners to changed() already read the new step when the frame
// swaps the page on stepChanged.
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
    // Compared by id, and before the move below replaces the old customer.
    const bool same = customer.has_value() == m_selectedCustomer.has_value()
            && (!customer || customer->id == m_selectedCustomer->id);
    m_selectedCustomer = std::move(customer);
    // Choosing the same customer again still signals, because the other details of the entity may
    // differ. Only going from none to none stays silent.
    if (!same || m_selectedCustomer)
        Q_EMIT changed();
}

// Gives 0 for a product that is not in the cart as well as for a line holding 0; hasProduct tells
// the two apart.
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

// Replaces the quantity and does not add to it: 2 followed by 3 leaves 3. The search by id keeps
// one line per product, and an existing line keeps the product data it was created with. False
// means the quantity was refused and the user was told; an unchanged quantity still returns true.
bool OrderCreationDialogState::setQuantity(const ProductEntity &product, double quantity)
{
    if (!isAcceptableQuantity(quantity)) {
        _showNotification(quantityTooLargeMessage(), true);
        return false;
    }
    for (OrderCartLine &line : m_cart) {
        if (line.product.id == product.id) {
            if (line.quantity != quantity) {
                line.quantity = quantity;
                Q_EMIT changed();
            }
            return true;
        }
    }
    m_cart.append(OrderCartLine { product, quantity });
    Q_EMIT changed();
    return true;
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

// Adds the bare numbers whatever the unit of each line: 1.5 of one product and 2 of another give
// 3.5.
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

// Shows a calendar over the host and waits for its end. Without a host there is nothing to open it
// on, and the date stays as it is.
QCoro::Task<> OrderCreationDialogState::_pickDeliveryDate()
{
    QWidget *host = m_host;
    if (!host)
        co_return;
    const auto [first, last] = deliveryDateRange(QDateTime::currentDateTime());
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("orderDeliveryDatePicker"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    auto *help = new QLabel(QStringLiteral("Teslimat Tarihi Seçin"), content);
    help->setStyleSheet(QStringLiteral("font-weight: 600; color: #15803D;"));
    layout->addWidget(help);
    auto *calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("orderDeliveryCalendar"));
    calendar->setDateRange(first.date(), last.date());
    calendar->setSelectedDate(m_deliveryDate.date());
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setStyleSheet(QStringLiteral(
            "QCalendarWidget QAbstractItemView { selection-background-color: #16A34A;"
            " selection-color: white; }"));
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("İptal"), content);
    cancel->setObjectName(QStringLiteral("orderDeliveryCancel"));
    auto *choose = new QPushButton(QStringLiteral("Seç"), content);
    choose->setObjectName(QStringLiteral("orderDeliveryChoose"));
    choose->setStyleSheet(QStringLiteral(
            "QPushButton { background: #16A34A; color: white; border: none; border-radius: 8px;"
            " padding: 8px 18px; font-weight: 600; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    layout->addLayout(buttons);

    OverlayDialogOptions options;
    options.maxCardSize = QSize(380, 440);
    auto *dialog = new OverlayDialog(host, content, options);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &HostOverlay::reject);
    QObject::connect(choose, &QPushButton::clicked, dialog, &HostOverlay::accept);
    // Double-clicking a day or pressing Enter on it counts as pressing "Seç".
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &HostOverlay::accept);
    QDate picked;
    // The date is copied while the dialog is finishing, so the code after the await does not need
    // the calendar any more. Any result other than Accepted leaves `picked` invalid, which the
    // check below takes as no choice.
    QObject::connect(dialog, &HostOverlay::finished, calendar, [&picked, calendar](int result) {
        if (result == HostOverlay::Accepted)
            picked = calendar->selectedDate();
    });
    QPointer<OrderCreationDialogState> self(this);
    dialog->open();
    co_await qCoro(dialog, &HostOverlay::finished);
    // The wizard may have gone while the picker was open. `self` has to be tested first, because
    // m_open is read through this object.
    if (!self || !m_open || !picked.isValid())
        co_return;
    setDeliveryDate(deliveryDateOnDay(picked, m_deliveryDate));
}

// The limits are 30 days back (30 × 86400 s) and 365 days ahead. On 10 June 2025 the picker runs
// from 11 May 2025 to 10 June 2026.
std::pair<QDateTime, QDateTime> OrderCreationDialogState::deliveryDateRange(const QDateTime &now)
{
    return { now.addSecs(-2592000), now.addSecs(31536000) };
}

// The calendar gives only a day, so the hour and minute come from the earlier date and the seconds
// are dropped: 14:35:20 becomes 14:35:00 on the new day.
QDateTime OrderCreationDialogState::deliveryDateOnDay(const QDate &day, const QDateTime &previous)
{
    const QTime time = previous.time();
    return QDateTime(day, QTime(time.hour(), time.minute()));
}

void OrderCreationDialogState::_showNotification(const QString &text, bool isError)
{
    // Work that ends after the wizard was closed shows no message.
    if (!m_open)
        return;
    AppNotification notification;
    notification.text = text;
    notification.icon = KitIcon::icon(isError ? QStringLiteral("error") : QStringLiteral("check"),
                                      Qt::white, 20);
    notification.backgroundColor = isError ? QColor(0xDC, 0x26, 0x26) : QColor(0x15, 0x80, 0x3D);
    notification.duration = std::chrono::milliseconds(1800);
    AppNotificationHost::show(std::move(notification));
}

void OrderCreationDialogState::_saveLabelPrinterSettings()
{
    const auto notifier = m_container.read(settingsNotifierProvider);
    const Settings *stored = notifier->state().valueOrNull();
    // Without loaded settings there is no base to copy, and saving would put defaults in place of
    // the user's other settings.
    if (!stored)
        return;
    // The whole record is copied and two fields are changed, so the remaining settings are written
    // back as they were.
    Settings next = *stored;
    next.labelPrinterEnabled = m_printLabel;
    next.labelPrinterCopies = m_labelCopies;
    // The lambda captures nothing on purpose: it is a temporary that is gone after this statement,
    // while the save may still be suspended. Parameters taken by value live in the coroutine's own
    // frame, and `holder` keeps the notifier alive until the save ends. Nobody awaits the task, so
    // a failure is caught here and only logged.
    [](std::shared_ptr<SettingsNotifier> holder, Settings settings) -> QCoro::Task<> {
        try {
            co_await holder->updateSettings(std::move(settings));
        } catch (const std::exception &error) {
            qCDebug(lcUi).noquote() << QStringLiteral("Error saving label printer settings: ")
                            + QString::fromUtf8(error.what());
        }
    }(notifier, std::move(next));
}

double OrderCreationDialogState::_subtotalAmount() const
{
    return MathEngine::calculateCartTotal(m_cart);
}

// A discount larger than the subtotal gives 0, not a negative total: 100 less 120 is 0.
double OrderCreationDialogState::_totalAmount() const
{
    return std::max(0.0, _subtotalAmount() - m_discount);
}

double OrderCreationDialogState::_karmaCash() const
{
    return MoneyInput::liraOrZero(m_karmaCashText);
}

double OrderCreationDialogState::_karmaCard() const
{
    return MoneyInput::liraOrZero(m_karmaCardText);
}

// Debt needs someone to owe it, so the typed amount counts as 0 while no customer is selected. The
// text itself is kept and counts again once one is chosen.
double OrderCreationDialogState::_karmaDebt() const
{
    return m_selectedCustomer ? MoneyInput::liraOrZero(m_karmaDebtText) : 0.0;
}

MixedPaymentResult OrderCreationDialogState::_karmaResult() const
{
    return MixedPaymentCalculator::calculate(_karmaCash(), _karmaCard(), _karmaDebt(),
                                             _totalAmount());
}

// Both questions run the calculation afresh, so the answers follow the current texts, customer,
// cart and discount.
bool OrderCreationDialogState::_karmaValid() const { return _karmaResult().isValid; }
double OrderCreationDialogState::_karmaRemainder() const { return _karmaResult().remaining; }

QString OrderCreationDialogState::_formatQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    // Whole numbers must leave here, because the pattern below would also strip zeros that belong
    // to the number and turn "100" into "1".
    if (quantity == std::trunc(quantity))
        return QString::number(quantity, 'f', 0);
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    // Three decimals guarantee a decimal point, at which the stripping stops: 1.25 goes through
    // "1.250" to "1.25", and 99.9996 through "100.000" to "100".
    QString text = QString::number(quantity, 'f', 3);
    text.remove(trailingZeros);
    // -0.0004 rounds to "-0.000"; a sign before nothing is no quantity.
    return text == u"-0" ? QStringLiteral("0") : text;
}

namespace {

// The line of an edited order whose product the loaded catalogue does not hold.
ProductEntity orderWizardPlaceholderProduct(const Json &item, const QString &id)
{
    ProductEntity product;
    product.id = id;
    // Name and price come from the order line itself, with the id as name when the line has none.
    // The quantity below belongs to the product, not to the order; the ordered amount goes into
    // the OrderCartLine.
    product.name = row::text(item, "product_name", id);
    product.price = row::real(item, "unit_price");
    product.purchasePrice = 0.0;
    product.quantity = 0;
    product.minStock = 5;
    product.unit = QStringLiteral("adet");
    product.saleType = QStringLiteral("piece");
    product.minimumWeightGrams = 20;
    product.origin = QStringLiteral("TÜRKİYE");
    product.category = QString();
    return product;
}

} // namespace

// Restores an edited order in sequence: customer, cart, then payments. The customer comes before
// the payments because a restored debt share counts only while one is selected.
QCoro::Task<> OrderCreationDialogState::_initExistingOrder()
{
    if (!m_order)
        co_return;
    QPointer<OrderCreationDialogState> self(this);
    const OrderEntity order = *m_order;

    std::optional<CustomerEntity> customer;
    if (!order.customerId.isEmpty()) {
        try {
            const auto detail = m_container.read(customerDetailProvider(order.customerId));
            if (const auto *found = detail->valueOrNull())
                customer = *found;
        } catch (const std::exception &) {
            // Unreadable counts as not found; the list below may still hold the customer.
        }
        // Reached both when the detail read threw and when it had no value; the first listed
        // customer with the id is taken.
        if (!customer) {
            const auto list = m_container.read(ordersCustomersControllerProvider)->state();
            if (const auto *customers = list.valueOrNull()) {
                for (const CustomerEntity &listed : *customers) {
                    if (listed.id == order.customerId) {
                        customer = listed;
                        break;
                    }
                }
            }
        }
    }
    if (!self || !m_open)
        co_return;
    // If neither source knows the customer, the selection is left as it is and the load goes on
    // with the cart.
    if (customer)
        setSelectedCustomer(customer);

    // The catalogue may still be loading (it reloads after every stored order): a line the
    // loaded list cannot give is read from the store, so an edit never opens with an empty cart.
    const auto products = m_container.read(productsControllerProvider)->state();
    // Points into `products`, so that local must live as long as productOf is in use.
    const QList<ProductEntity> *listed = products.valueOrNull();
    // Tries the loaded list, then the store, then a placeholder. A failed store read is swallowed,
    // so every order line ends up with some product and stays in the cart.
    const auto productOf = [&](const Json &item, const QString &id) {
        if (listed) {
            auto match = std::find_if(listed->begin(), listed->end(),
                                      [&](const ProductEntity &p) { return p.id == id; });
            if (match != listed->end())
                return *match;
        }
        try {
            if (std::optional<ProductEntity> stored
                = m_container.read(productRepositoryProvider)->findById(id))
                return *stored;
        } catch (const std::exception &) {
        }
        return orderWizardPlaceholderProduct(item, id);
    };
    // Lines are written directly, not through setQuantity, so a stored quantity is taken over
    // without the limit check and the whole cart is announced by the single changed() below. A
    // product already in the cart takes the order's quantity instead of getting a second line.
    for (const Json &item : order.items) {
        const QString id = row::text(item, "product_id");
        const double quantity = row::real(item, "quantity");
        bool found = false;
        for (OrderCartLine &line : m_cart) {
            if (line.product.id == id) {
                line.quantity = quantity;
                found = true;
                break;
            }
        }
        if (!found)
            m_cart.append(OrderCartLine { productOf(item, id), quantity });
    }
    Q_EMIT changed();
    co_await _loadExistingPaymentInfo();
}

// Derives the payment choice from the order's sale transaction and what has been paid on it so
// far. A failure is only logged, and the wizard stays usable with the payment fields it has.
QCoro::Task<> OrderCreationDialogState::_loadExistingPaymentInfo()
{
    if (!m_order)
        co_return;
    QPointer<OrderCreationDialogState> self(this);
    try {
        const auto value = m_container.read(orderPaymentInfoProvider(m_order->id));
        if (!self || !m_open)
            co_return;
        const OrderPaymentInfo &info = value->value();
        // Without a sale transaction there is nothing to derive from, so the payment fields stay
        // untouched.
        if (!info.saleTx)
            co_return;
        const double amount = info.saleTx->amount;
        const double paid = info.totalPaid;
        const double remaining = std::max(0.0, amount - paid);
        m_alreadyPaid = paid;
        // The 0.01 margin absorbs rounding in the sums. For a sale of 100, 99.995 paid counts as
        // settled and selects "cash"; 40 paid selects "karma" with 40 as cash, 0 as card and 60 as
        // debt; 0 paid selects "debt". The earlier payment goes into the cash field however it was
        // made.
        if (paid >= amount - 0.01) {
            m_paymentMethod = QStringLiteral("cash");
        } else if (paid > 0.01) {
            m_paymentMethod = QStringLiteral("karma");
            m_karmaCashText = MoneyInput::entryText(paid);
            m_karmaCardText = MoneyInput::kurusEntryText(0);
            m_karmaDebtText = MoneyInput::entryText(remaining);
        } else {
            m_paymentMethod = QStringLiteral("debt");
        }
        Q_EMIT changed();
    } catch (const std::exception &error) {
        qCDebug(lcUi).noquote() << QStringLiteral("Error loading existing payment info: ")
                        + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> OrderCreationDialogState::_loadLabelPrinterSettings()
{
    QPointer<OrderCreationDialogState> self(this);
    try {
        const auto settings = m_container.read(settingsNotifierProvider)->state();
        // Copied out, so the values used further down do not depend on the provider's state
        // object.
        const std::optional<Settings> stored = settings.valueOrNull()
                ? std::optional<Settings>(*settings.valueOrNull())
                : std::nullopt;
        const std::optional<PrinterRoute> route
                = m_container.read(printingRepositoryProvider)
                          ->getRoute(PrintDocumentKind::orderLabel);
        if (!self || !m_open)
            co_return;
        // A printer assigned to order labels outweighs the stored switch: with a device set, label
        // printing starts on even if the settings say off. Without one the switch decides, and
        // with no settings loaded it starts on.
        if (route && !route->deviceId.isEmpty())
            m_printLabel = true;
        else
            m_printLabel = stored ? stored->labelPrinterEnabled : true;
        // A stored count below 1 is raised to 1, the same floor as in setLabelCopies.
        if (stored)
            m_labelCopies = std::max(1, stored->labelPrinterCopies);
        Q_EMIT changed();
    } catch (const std::exception &error) {
        qCDebug(lcUi).noquote() << QStringLiteral("Error loading label printer settings: ")
                        + QString::fromUtf8(error.what());
    }
}

} // namespace korvane
