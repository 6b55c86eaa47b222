/*
 * Shows one order on a screen that can also open as a dialog card, and carries the actions a user
 * can take on it. The constructor builds the fixed frame and subscribes to the order, its payment
 * info and the customer name map. A change in these runs render(), which empties the body and
 * builds the cards anew from what the container holds. Clicks start coroutines that write through
 * the orders controller or open a dialog, then invalidate the providers so that the listeners
 * bring the new data back into render(). These coroutines can outlast the page, so they hold a
 * local container reference and test a QPointer before touching the page after a suspension.
 */
#include "presentation/pages/orders/order_details_page.h"

#include "config/id_shortener.h"
#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/line_unit.h"
#include "domain/utils/order_status.h"
#include "domain/utils/phone_numbers.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/detail_screen.h"
#include "presentation/pages/orders/delivery_cash_out_sheet.h"
#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_detail_rules.h"
#include "presentation/pages/orders/order_payment_dialog.h"
#include "presentation/pages/orders/order_return_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/link_opener_providers.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/settings/settings_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace korvane {

namespace {

using namespace std::chrono_literals;

// The greens mark finished steps, settled money and success notices, slate is for secondary text
// and icons, and orange belongs to the return flow.
const QColor kOrderDetailGreen(0x16, 0xA3, 0x4A);
const QColor kOrderDetailDarkGreen(0x15, 0x80, 0x3D);
const QColor kOrderDetailSlate(0x64, 0x74, 0x8B);
const QColor kOrderDetailOrange(0xEA, 0x58, 0x0C);

// One tappable step of the status flow. Cancellation has no entry here, because buildStatusPanel
// shows a notice in place of the steps for a cancelled order.
struct OrderStepMeta
{
    // The raw status that stepTapped passes on to updateStatus, and also the tail of the button's
    // object name, so changing the text changes what gets written.
    QString status;
    QString label;
    QString icon;
};

// The position in this list carries meaning: buildStatusPanel compares it with the index from
// OrderDetailRules::stepIndex, and the progress bar's range ends at 4, the number of entries.
// Adding, removing or reordering a step means changing those two along with it. The list is built
// on the first call, so it does not depend on the initialisation order of other static objects.
const QList<OrderStepMeta> &orderDetailSteps()
{
    static const QList<OrderStepMeta> steps {
        { QStringLiteral("created"), QStringLiteral("Beklemede"), QStringLiteral("hourglass") },
        { QStringLiteral("preparing"), QStringLiteral("Hazırlanıyor"), QStringLiteral("settings") },
        { QStringLiteral("ready"), QStringLiteral("Hazır"), QStringLiteral("box") },
        { QStringLiteral("delivered"), QStringLiteral("Teslim Edildi"),
          QStringLiteral("check_circle") },
    };
    return steps;
}

// The line is returned without a parent; the widget whose layout it is added to becomes its owner.
// The same holds for the icon and badge helpers below.
QFrame *orderDetailDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    return line;
}

QLabel *orderDetailIcon(const QString &icon, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(KitIcon::pixmap(icon, color, size));
    return label;
}

// A round badge holding an icon, heading a panel.
QLabel *orderDetailBadge(const QString &icon, const QColor &color, const QColor &background)
{
    QLabel *badge = orderDetailIcon(icon, color, 18);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 32 pixel side, which turns the square into a circle. Change
    // the two together.
    badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border-radius: 16px; }").arg(background.name()));
    return badge;
}

// QString::number ignores the user's locale, so the text has a dot for the decimals and no
// thousands separator: 1234.5 becomes ₺1234.50. The payment rows use this form.
QString orderDetailLira(double lira)
{
    return QStringLiteral("₺") + QString::number(lira, 'f', 2);
}

QString orderDetailTl(double lira)
{
    return QString::number(lira, 'f', 2) + QStringLiteral(" TL");
}

// Reads a number from an order line without throwing on incomplete data. A missing key, a null or
// a number stored as text gives 0.0, so such a line counts as nothing in the subtotal instead of
// breaking the card. The key is tested before the lookup and the type before the conversion.
double orderDetailReal(const Json &line, const char *key)
{
    return line.contains(key) && line[key].is_number() ? line[key].get<double>() : 0.0;
}

// The text counterpart of orderDetailReal. A missing or non-text value gives an empty string,
// which buildLinesCard takes as the sign to fall back from the product name to the product id.
QString orderDetailText(const Json &line, const char *key)
{
    return line.contains(key) && line[key].is_string()
            ? QString::fromStdString(line[key].get<std::string>())
            : QString();
}

// An empty colour is handed on as it is, leaving the choice to the notification host. The notice
// goes through a static call and needs no page, so it can still be shown after the screen has
// closed.
void orderDetailNotify(const QString &text,
                       const std::optional<QColor> &color,
                       std::chrono::milliseconds duration = 4000ms)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = color, .duration = duration });
}

// Call this from inside a catch block: std::current_exception() is null anywhere else. The context
// string names the operation that failed.
void orderDetailLog(const QString &context)
{
    TelemetryService::instance().logError(
            ErrorInfo::from(std::current_exception()), currentStackTrace(), context);
}

// Gives the text of the exception being handled, for the end of a failure notice, and so needs a
// running catch block too.
QString orderDetailError()
{
    return ErrorInfo::from(std::current_exception()).text;
}

// One row of the info card: icon, label and the value at the right.
QWidget *orderInfoRow(const QString &label,
                      const QString &value,
                      const QString &icon,
                      const QString &name,
                      const QColor &valueColor = AppColors::ink,
                      bool overdue = false)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    line->addWidget(orderDetailIcon(icon, kOrderDetailSlate, 18));
    line->addWidget(DetailScreen::label(label, AppTextStyle::bodyMedium, {}, kOrderDetailSlate));
    line->addStretch();
    QLabel *text = DetailScreen::label(value, AppTextStyle::titleSmall, name, valueColor);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(text, 1);
    // The tag is a separate widget after the value, so the date stays readable by itself and the
    // tag can be found by its own object name.
    if (overdue) {
        QLabel *tag = DetailScreen::label(QStringLiteral("GECİKMİŞ"),
                                          AppTextStyle::labelSmall,
                                          QStringLiteral("overdueTag"),
                                          Qt::white);
        // The label's own style is kept and extended; setting just the new rule would drop
        // whatever DetailScreen::label had put there.
        tag->setStyleSheet(tag->styleSheet()
                           + QStringLiteral("QLabel { background: %1; border-radius: 6px; "
                                            "padding: 1px 6px; }")
                                     .arg(AppColors::error.name()));
        line->addWidget(tag);
    }
    return row;
}

} // namespace

// Builds the parts that last as long as the page: the bar, the title and the scrolling body.
// Whatever depends on the order is left to render(), which runs once at the end so that the screen
// is filled, or shows its loading state, before the first change arrives.
OrderDetailsPage::OrderDetailsPage(Container &container,
                                   QString orderId,
                                   bool withCloseButton,
                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_orderId(std::move(orderId))
    , m_withCloseButton(withCloseButton)
{
    setObjectName(QStringLiteral("orderDetailsPage"));
    // A QWidget subclass does not paint a style sheet background by itself, and this attribute
    // makes it do so. The selector names the object so that the colour does not spread to the
    // child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#orderDetailsPage { background: %1; }")
                          .arg(AppColors::pageBackground.name()));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("orderAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#orderAppBar { background: white; border-bottom: "
                                      "1px solid %1; }")
                               .arg(AppColors::border.name()));
    // Stays null when the page was not asked for a close button, and topBar is then given no
    // leading widget.
    QToolButton *close = nullptr;
    if (m_withCloseButton) {
        close = KitIcon::closeButton(
                bar, AppColors::ink, QStringLiteral("closeButton"), QStringLiteral("Kapat"));
        connect(close, &QToolButton::clicked, this, &OrderDetailsPage::closeScreen);
    }
    m_title = DetailScreen::label(
            QString(), AppTextStyle::titleLarge, QStringLiteral("detailTitle"));
    // The order's bar is a white strip of its own: the screen also opens as a dialog's card.
    m_appBar = DetailScreen::topBar(close, m_title, QMargins(8, 8, 12, 8), -1);
    bar->setLayout(m_appBar);
    root->addWidget(bar);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("orderDetailBody"));
    content->setStyleSheet(QStringLiteral("QWidget#orderDetailBody { background: %1; }")
                                   .arg(AppColors::pageBackground.name()));
    // This layout is what render() clears and refills. The widgets around it are left alone.
    m_body = DetailScreen::addBody(root, this, content, QMargins(16, 12, 16, 16));

    // One callback serves the three sources, since a partial update would have to know which cards
    // depend on which of them. The customer's own record is a fourth source, joined in render()
    // because the customer id is not known before the order has loaded.
    const auto rerender = [this] {
        render();
    };
    // The page is passed as the owner of the subscription. Subscribing comes before the first
    // render(), so a change that follows that first read finds its listener in place.
    m_container.listen(orderDetailProvider(m_orderId), this, rerender);
    m_container.listen(orderPaymentInfoProvider(m_orderId), this, rerender);
    m_container.listen(customerLookupMapProvider, this, rerender);
    render();
}

// Opens the page as a dialog over the host's window and completes when the overlay's task does.
// The id is taken by value because the coroutine may outlive the caller's string, while the
// container is held by reference and has to outlive the dialog.
QCoro::Task<> OrderDetailsPage::show(QWidget *host, Container &container, QString orderId)
{
    // The last argument asks for the close button, which gives the dialog a way out through
    // closeScreen().
    auto *page = new OrderDetailsPage(container, std::move(orderId), true);
    OverlayDialogOptions options;
    options.cardFromWidth = kDialogFromWidth;
    options.maxCardSize = QSize(960, 860);
    options.margin = 32;
    options.verticalMargin = 24;
    options.cornerRadius = 16;
    co_await OverlayDialog::show(host->window(), page, options);
}

// Leaves the screen in whichever way it was opened. confirmDelete uses it too, so it has to work
// for both the dialog and the routed page.
void OrderDetailsPage::closeScreen()
{
    // The overlay is looked for first, because going back on the router while the page sits in a
    // dialog would move the page underneath instead of closing the dialog.
    if (HostOverlay *overlay = HostOverlay::containing(this)) {
        overlay->accept();
        return;
    }
    // On a route with nothing to go back to, the call does nothing and the screen stays.
    const auto router = m_container.read(routerProvider);
    if (router->canPop())
        router->pop();
}

// Brings the bar in line with the state render() has found. Without an order the title still
// identifies the record, and the action buttons are left out because they would have nothing to
// work on.
void OrderDetailsPage::renderAppBar(const std::optional<OrderEntity> &order)
{
    // Until the order is known, the number is a short form of the id the page was opened with, and
    // it gives way to the order's display number once that has loaded.
    m_title->setText(QStringLiteral("Sipariş Detayı #")
                     + (order ? order->displayNumber() : IdShortener::toShortId(m_orderId)));
    // Deleting the row widget removes it from the bar's layout along with its four buttons, so
    // repeated renders do not pile up copies. The pointer is reset at once because the early
    // return below would otherwise leave it dangling for the next call to delete again.
    delete m_actions;
    m_actions = nullptr;
    if (!order)
        return;
    m_actions = new QWidget;
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    std::optional<CustomerEntity> customer;
    // An order without a customer id is a general sale, so there is no record to ask for. While
    // the record is not loaded the customer stays empty, and the print actions are created with
    // that empty value; the render that follows the load replaces them.
    if (!order->customerId.isEmpty()) {
        const auto record = m_container.read(customerDetailProvider(order->customerId));
        if (record->hasValue())
            customer = record->value();
    }
    // The tip serves as both the tooltip and the object name. The lambda captures by reference,
    // which holds because it is called just within this function; the click handlers below capture
    // by value.
    const auto action = [&](const QString &tip, const QString &icon, const QColor &color) {
        auto *button = new QToolButton;
        button->setObjectName(tip);
        button->setToolTip(tip);
        button->setIcon(KitIcon::icon(icon, color, 22));
        button->setIconSize(QSize(22, 22));
        button->setAutoRaise(true);
        button->setFixedSize(38, 38);
        row->addWidget(button);
        return button;
    };
    // The handlers run long after this call returns, so they need an entity of their own rather
    // than the pointer to the caller's order.
    const OrderEntity shown = *order;
    // The connection is queued so that the handler runs after the button has finished its click.
    // An action can lead to a render, which deletes this row, and a direct call could then destroy
    // the button while it is still handling the mouse event. The other queued connections on this
    // page have the same reason.
    connect(action(QStringLiteral("Sipariş Fişi Yazdır"), QStringLiteral("print"), AppColors::ink),
            &QToolButton::clicked, this, [this, shown, customer] {
                printReceipt(shown, customer);
            }, Qt::QueuedConnection);
    connect(action(QStringLiteral("Sipariş Etiketi Yazdır"), QStringLiteral("label"),
                   AppColors::ink),
            &QToolButton::clicked, this, [this, shown, customer] {
                printLabel(shown, customer);
            }, Qt::QueuedConnection);
    connect(action(QStringLiteral("Siparişi Düzenle"), QStringLiteral("pencil"), AppColors::ink),
            &QToolButton::clicked, this, [this, shown] {
                editOrder(shown);
            }, Qt::QueuedConnection);
    connect(action(QStringLiteral("Siparişi Sil"), QStringLiteral("trash"), AppColors::error),
            &QToolButton::clicked, this, [this, shown] {
                confirmDelete(shown);
            }, Qt::QueuedConnection);
    m_appBar->addWidget(m_actions);
}

// Rebuilds the screen from the container's current state. It keeps nothing from the previous pass
// except the customer subscription, so it may run as often as the sources change. Every way out
// goes through renderAppBar first, which keeps the title and actions in step with the body.
void OrderDetailsPage::render()
{
    DetailScreen::clear(m_body);
    const auto value = m_container.read(orderDetailProvider(m_orderId));
    // A provider with no value is either still loading or has failed. Loading is asked about
    // first, so that the error is read just when the load is over. If a value is held, it is shown
    // without looking at the loading flag.
    if (!value->hasValue()) {
        renderAppBar(std::nullopt);
        if (value->isLoading())
            return DetailScreen::showLoading(m_body);
        return DetailScreen::showFailure(m_body, value->error().message);
    }
    // The outer value says that the load succeeded, the inner one whether an order was found. An
    // id with no order ends here with its own message and is not treated as a failure.
    if (!value->value()) {
        renderAppBar(std::nullopt);
        return DetailScreen::showMissing(m_body, QStringLiteral("Sipariş bulunamadı."));
    }
    const OrderEntity order = *value->value();

    std::optional<CustomerEntity> customer;
    std::optional<QString> lookedUp;
    if (!order.customerId.isEmpty()) {
        // render() runs many times, and without this test each pass would add another listener for
        // the same customer, so one change would set off a growing number of rebuilds. The id is
        // noted before subscribing. If an edit moves the order to another customer, the ids differ
        // and the new customer is subscribed to.
        if (m_listenedCustomer != order.customerId) {
            m_listenedCustomer = order.customerId;
            m_container.listen(customerDetailProvider(order.customerId), this, [this] {
                render();
            });
        }
        const auto record = m_container.read(customerDetailProvider(order.customerId));
        if (record->hasValue())
            customer = record->value();
        // The name map may be ready before the full record, so it can supply a name for the info
        // card in the meantime.
        const auto lookup = m_container.read(customerLookupMapProvider);
        if (lookup->hasValue() && lookup->value().contains(order.customerId))
            lookedUp = lookup->value().value(order.customerId);
    }
    renderAppBar(order);

    // The pieces are added from top to bottom in the order they appear. The countdown may be null,
    // in which case nothing is added and no gap is left.
    if (QWidget *banner = buildCountdown(order))
        m_body->addWidget(banner);
    m_body->addWidget(buildStatusPanel(order));
    m_body->addWidget(buildInfoCard(order, customer, lookedUp));
    if (!order.items.isEmpty()) {
        m_body->addWidget(DetailScreen::label(QStringLiteral("Sipariş Kalemleri"),
                                              AppTextStyle::titleMedium,
                                              QStringLiteral("linesHeading")));
        m_body->addWidget(buildLinesCard(order));
    }
    if (isDeliveredOrderStatus(order.status))
        m_body->addWidget(buildDeliveredPanel(order));
    // Takes up the spare height, so that a short order keeps its cards at the top instead of
    // having them stretched.
    m_body->addStretch();
}

// Returns null when the rules give no countdown for this order, and render() depends on that. The
// wording and the late flag come from OrderDetailRules, and this method just turns them into red
// or green. The time is read through Clock instead of straight from the system.
QWidget *OrderDetailsPage::buildCountdown(const OrderEntity &order)
{
    const auto countdown = OrderDetailRules::countdown(order, Clock::instance().now());
    if (!countdown)
        return nullptr;
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("countdownBanner"));
    const QColor text = countdown->late ? AppColors::error : kOrderDetailDarkGreen;
    banner->setStyleSheet(QStringLiteral("QFrame#countdownBanner { background: %1; border: 1px "
                                         "solid %2; border-radius: 12px; }")
                                  .arg(countdown->late ? QStringLiteral("#FEE2E2")
                                                       : QStringLiteral("#DCFCE7"),
                                       countdown->late ? QStringLiteral("#FCA5A5")
                                                       : QStringLiteral("#86EFAC")));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(orderDetailIcon(
            countdown->late ? QStringLiteral("warning") : QStringLiteral("hourglass"), text, 20));
    row->addWidget(
            DetailScreen::label(
                    countdown->text, AppTextStyle::titleSmall, QStringLiteral("countdown"), text),
            1);
    return banner;
}

// Builds the status flow in one of three forms: a cancelled order gets a notice and nothing to
// tap, a delivered one gets the steps without the cancel row, and other orders get both.
QWidget *OrderDetailsPage::buildStatusPanel(const OrderEntity &order)
{
    QFrame *panel = DetailScreen::card(QStringLiteral("statusPanel"));
    // The cast is unchecked and relies on DetailScreen::card giving the card a vertical box
    // layout. The other card builders depend on the same thing.
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    const bool cancelled = isCancelledOrderStatus(order.status);
    const bool delivered = isDeliveredOrderStatus(order.status);
    auto *head = new QHBoxLayout;
    head->addWidget(cancelled ? orderDetailBadge(QStringLiteral("cancel"), AppColors::error,
                                                 QColor(0xFE, 0xE2, 0xE2))
                              : delivered ? orderDetailBadge(QStringLiteral("check"),
                                                             kOrderDetailSlate,
                                                             QColor(0xE2, 0xE8, 0xF0))
                                          : orderDetailBadge(QStringLiteral("box"),
                                                             kOrderDetailSlate,
                                                             QColor(0xF1, 0xF5, 0xF9)));
    head->addWidget(DetailScreen::label(QStringLiteral("Durum Akışı"), AppTextStyle::titleMedium),
                    1);
    column->addLayout(head);

    // Returning here keeps the steps and the cancel button away from a cancelled order, so this
    // panel offers no way to change its status.
    if (cancelled) {
        auto *notice = new QFrame;
        notice->setObjectName(QStringLiteral("cancelledNotice"));
        notice->setStyleSheet(QStringLiteral("QFrame#cancelledNotice { background: #FEE2E2; "
                                             "border-radius: 10px; }"));
        auto *row = new QHBoxLayout(notice);
        row->addWidget(orderDetailIcon(QStringLiteral("cancel"), AppColors::error, 20));
        row->addWidget(DetailScreen::label(QStringLiteral("Bu sipariş iptal edildi."),
                                           AppTextStyle::titleSmall,
                                           QStringLiteral("cancelledText"),
                                           AppColors::error),
                       1);
        column->addWidget(notice);
        return panel;
    }

    // A negative index stands for a status that is not among the steps. The bar is then empty and
    // no step counts as done.
    const int index = OrderDetailRules::stepIndex(order.status);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("stepProgress"));
    progress->setRange(0, 4);
    // The index starts at zero while the bar counts completed steps. An index of 2 sets the bar to
    // 3 of 4, and the last index, 3, fills it. The negative case is handled separately, so an
    // index of -2 would also give 0 and not an out-of-range value.
    progress->setValue(index < 0 ? 0 : index + 1);
    progress->setTextVisible(false);
    progress->setFixedHeight(6);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background: #E2E8F0; border: none; "
                                           "border-radius: 3px; } QProgressBar::chunk { "
                                           "background: %1; border-radius: 3px; }")
                                    .arg(kOrderDetailGreen.name()));
    column->addWidget(progress);

    auto *steps = new QHBoxLayout;
    const QList<OrderStepMeta> &meta = orderDetailSteps();
    for (int i = 0; i < meta.size(); ++i) {
        // Steps up to and including the current one are done. With an index of 2, positions 0, 1
        // and 2 are green and position 2 also has the dark ring and the bold caption. Both flags
        // are stored as properties, so the state can be read from the button without looking at
        // its colours.
        const bool done = i <= index;
        const bool current = i == index;
        auto *step = new QPushButton;
        step->setObjectName(QStringLiteral("step:") + meta[i].status);
        step->setProperty("done", done);
        step->setProperty("current", current);
        step->setFlat(true);
        step->setCursor(Qt::PointingHandCursor);
        step->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        step->setMinimumHeight(66);
        // The application's button padding and height would squeeze the circle and its caption
        // together; a style sheet's height wins over a minimum height set in code.
        step->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; "
                                           "padding: 0px; min-height: 66px; }"));
        auto *inner = new QVBoxLayout(step);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(6);
        QLabel *circle = orderDetailIcon(meta[i].icon, done ? QColor(Qt::white) : kOrderDetailSlate,
                                         18);
        circle->setFixedSize(38, 38);
        circle->setAlignment(Qt::AlignCenter);
        // The radius of 19 is half of the 38 pixel side. The border text is built first and put in
        // whole, so a step that is not current gets a plain none.
        circle->setStyleSheet(
                QStringLiteral("QLabel { background: %1; border-radius: 19px; border: %2; }")
                        .arg(done ? kOrderDetailGreen.name() : QStringLiteral("#E2E8F0"),
                             current ? QStringLiteral("2.5px solid %1")
                                               .arg(kOrderDetailDarkGreen.name())
                                     : QStringLiteral("none")));
        // The circle and the caption lie on top of the button. Letting mouse events pass through
        // them makes the whole area react as one button.
        circle->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(circle, 0, Qt::AlignHCenter);
        QLabel *label = DetailScreen::label(meta[i].label,
                                            AppTextStyle::labelSmall,
                                            {},
                                            done ? kOrderDetailDarkGreen : kOrderDetailSlate);
        QFont font = label->font();
        font.setPointSizeF(10);
        font.setWeight(current ? QFont::ExtraBold : QFont::Medium);
        label->setFont(font);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(label, 0, Qt::AlignHCenter);
        const QString status = meta[i].status;
        // Naming order in the capture list copies the entity even though the parameter is a
        // reference, so the handler still has its data once the caller's order is gone.
        connect(step, &QPushButton::clicked, this, [this, order, status] {
            stepTapped(order, status);
        }, Qt::QueuedConnection);
        steps->addWidget(step, 1);
    }
    column->addLayout(steps);

    // The hint and the cancel button are left out for a delivered order, which is taken back
    // through the return flow in buildDeliveredPanel.
    if (!delivered) {
        auto *actions = new QHBoxLayout;
        actions->addWidget(orderDetailIcon(QStringLiteral("info"), kOrderDetailSlate, 16));
        QLabel *hint = DetailScreen::label(
                QStringLiteral("Durumu değiştirmek için yukarıdaki adımlara dokunabilirsiniz."),
                AppTextStyle::bodySmall,
                QStringLiteral("stepHint"),
                kOrderDetailSlate);
        hint->setWordWrap(true);
        actions->addWidget(hint, 1);
        auto *cancel = new QPushButton(QStringLiteral("İptal Et"));
        cancel->setObjectName(QStringLiteral("cancelOrder"));
        cancel->setIcon(KitIcon::icon(QStringLiteral("cancel"), AppColors::error, 16));
        cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: "
                                             "1px solid %1; border-radius: 8px; padding: 6px "
                                             "12px; font-weight: 600; }")
                                      .arg(AppColors::error.name()));
        connect(cancel, &QPushButton::clicked, this, [this, order] {
            confirmCancel(order);
        }, Qt::QueuedConnection);
        actions->addWidget(cancel);
        column->addLayout(actions);
    }
    return panel;
}

// Moves the order to the tapped step. Delivery is passed to handleDelivery because it involves
// money and a receipt, while the other steps are a plain status write that ends within this call.
void OrderDetailsPage::stepTapped(const OrderEntity &order, const QString &status)
{
    // Kinds are compared rather than raw strings, so tapping the step whose kind the order already
    // has writes nothing and shows no notice.
    if (orderStatusKind(order.status) == orderStatusKind(status))
        return;
    if (status == QLatin1String("delivered")) {
        handleDelivery(order);
        return;
    }
    // Finds the step's caption for the notice, so the user reads the label seen on the button and
    // not the stored status.
    QString label;
    for (const OrderStepMeta &meta : orderDetailSteps())
        if (meta.status == status)
            label = meta.label;
    try {
        const bool changed
                = m_container.read(ordersControllerProvider)->updateStatus(order.id, status);
        // The order is read again even if the controller reports no change, since the screen may
        // have been showing an outdated status. If updateStatus throws, this line is skipped and
        // the screen keeps what it had.
        m_container.invalidate(orderDetailProvider(order.id));
        // Whether a customer message goes out is the notification settings' business, so the
        // notice claims only the status change.
        if (changed)
            orderDetailNotify(QStringLiteral("Durum güncellendi: ") + label, kOrderDetailDarkGreen,
                              1500ms);
    } catch (...) {
        orderDetailNotify(QStringLiteral("Durum güncellenemedi: ") + orderDetailError(),
                          AppColors::error);
    }
}

// Delivers an order in one of two ways. With nothing left to pay, it writes the status at once and
// prints a delivery receipt; otherwise the cash-out sheet takes over and reports whether the
// delivery went through. The order is taken by value so that it lives in the coroutine and
// survives the waits, as in the other coroutines here.
QCoro::Task<> OrderDetailsPage::handleDelivery(OrderEntity order)
{
    // The page can be closed while the coroutine waits. The QPointer becomes null when that
    // happens, and the container is bound to a local reference because reading m_container through
    // a destroyed page would be undefined behaviour.
    QPointer<OrderDetailsPage> self = this;
    Container &container = m_container;
    // Whether money is still owed decides the path, so nothing is done until the payment info has
    // loaded. The tap has no effect in that case and can be repeated.
    const auto info = container.read(orderPaymentInfoProvider(order.id));
    if (!info->hasValue())
        co_return;
    const OrderDetailRules::MoneyPosition position
            = OrderDetailRules::forDelivery(order, info->value());
    // The tolerance keeps a tiny remainder from floating-point sums from counting as debt and
    // opening the cash-out sheet.
    if (position.remainingDebt <= OrderDetailRules::kSettledTolerance) {
        try {
            // The status is written before the receipt is printed, so a printer problem cannot
            // hold back the delivery. If the write fails, the coroutine ends in the catch block
            // and no receipt is printed for an undelivered order.
            container.read(ordersControllerProvider)->updateStatus(order.id,
                                                                   QStringLiteral("delivered"));
            container.invalidate(orderDetailProvider(order.id));
        } catch (...) {
            // The failure is logged whether or not the page still exists; the notice depends on
            // the page being there.
            orderDetailLog(QStringLiteral("order_delivery"));
            if (self)
                orderDetailNotify(QStringLiteral("Durum güncellenemedi: ") + orderDetailError(),
                                  AppColors::error);
            co_return;
        }
        const auto actions = container.read(orderDetailsActionsProvider);
        const OrderPrintOutcome printed
                = co_await actions->printDeliveryReceipt(
                        order, OrderReceiptOptions { .paidAmount = position.paid });
        // From here on there are just notices about this screen's action, so a closed page ends
        // the coroutine. The delivery itself is already stored.
        if (!self)
            co_return;
        // Each outcome says first that the order was delivered, because that holds whatever the
        // printer did. A failed print is a warning and not an error, and without printer settings
        // the receipt is not mentioned.
        switch (printed) {
        case OrderPrintOutcome::queued:
            orderDetailNotify(QStringLiteral("Sipariş teslim edildi; teslimat fişi yazdırma "
                                             "sırasına alındı."),
                              kOrderDetailGreen);
            break;
        case OrderPrintOutcome::printedDirectly:
            orderDetailNotify(QStringLiteral("Sipariş teslim edildi ve teslimat fişi yazdırıldı."),
                              kOrderDetailGreen);
            break;
        case OrderPrintOutcome::failed:
            orderDetailNotify(
                    QStringLiteral("Sipariş teslim edildi; teslimat fişi yazdırılamadı."),
                    AppColors::warning);
            break;
        case OrderPrintOutcome::noSettings:
            orderDetailNotify(QStringLiteral("Sipariş teslim edildi."), kOrderDetailGreen);
            break;
        }
        co_return;
    }
    if (!self)
        co_return;
    // What is open now, after later payments and capped by the account: the sale row's own debt
    // is what was open when the order was taken.
    const bool delivered = co_await DeliveryCashOutSheet::show(window(), container, order,
                                                               position.remainingDebt);
    // A dismissed sheet changes nothing, so nothing is reloaded. After a delivery both providers
    // are stale, since the sheet may have taken a payment as well. Just the local container is
    // used here, so the page may already be gone.
    if (delivered) {
        container.invalidate(orderDetailProvider(order.id));
        container.invalidate(orderPaymentInfoProvider(order.id));
    }
}

// Asks first and then writes the cancelled status. Reached from the cancel button, which is not
// built for delivered or cancelled orders.
QCoro::Task<> OrderDetailsPage::confirmCancel(OrderEntity order)
{
    QPointer<OrderDetailsPage> self = this;
    Container &container = m_container;
    auto *dialog = new ConfirmDialog(
            window(),
            { .title = QStringLiteral("Siparişi İptal Et"),
              .message = QStringLiteral("Bu siparişi iptal etmek istediğinize emin misiniz?"),
              .confirmLabel = QStringLiteral("İptal Et"),
              .cancelLabel = QStringLiteral("Vazgeç"),
              .icon = QStringLiteral("cancel") });
    dialog->setObjectName(QStringLiteral("cancelConfirm"));
    // Any result other than Accepted, such as declining, leaves the order untouched.
    if (co_await openOverlay(dialog) != HostOverlay::Accepted)
        co_return;
    try {
        // A confirmed cancellation is carried out even if the page closed in the meantime, because
        // the controller is reached through the container and not through the page.
        container.read(ordersControllerProvider)->updateStatus(order.id,
                                                               QStringLiteral("cancelled"));
    } catch (...) {
        if (self)
            orderDetailNotify(QStringLiteral("Sipariş iptal edilemedi: ") + orderDetailError(),
                              AppColors::error);
        co_return;
    }
    if (!self)
        co_return;
    // The payment info is refreshed along with the order, because the payment rows come from a
    // provider of their own and would not follow a change of the order alone.
    container.invalidate(orderDetailProvider(order.id));
    container.invalidate(orderPaymentInfoProvider(order.id));
    orderDetailNotify(QStringLiteral("Sipariş iptal edildi."), AppColors::error);
}

// Deletes the order after a confirmation, except when it has been delivered. That case is turned
// into an offer to start a return, and its branch ends without reaching the delete call.
QCoro::Task<> OrderDetailsPage::confirmDelete(OrderEntity order)
{
    QPointer<OrderDetailsPage> self = this;
    Container &container = m_container;
    if (isDeliveredOrderStatus(order.status)) {
        auto *offer = new ConfirmDialog(
                window(),
                { .title = QStringLiteral("Teslim Edilmiş Sipariş"),
                  .message = QStringLiteral(
                          "Bu sipariş teslim edilmiştir. Teslim edilmiş siparişler doğrudan "
                          "silinemez; stok ve finansal kayıtların tutarlılığı için iade "
                          "alınmalıdır.\n\nİade işlemi başlatmak ister misiniz?"),
                  .confirmLabel = QStringLiteral("İade İşlemi Başlat"),
                  .cancelLabel = QStringLiteral("Vazgeç"),
                  .icon = QStringLiteral("warning"),
                  .accent = kOrderDetailOrange });
        offer->setObjectName(QStringLiteral("deliveredDeleteOffer"));
        // The page is tested after the wait because the return dialog is opened with it as the
        // host. If the page has closed, the accepted offer has nowhere to open.
        if (co_await openOverlay(offer) == HostOverlay::Accepted && self)
            OrderReturnDialog::open(this, container, order);
        co_return;
    }
    auto *dialog = new ConfirmDialog(
            window(),
            { .title = QStringLiteral("Siparişi Sil"),
              .message = QStringLiteral("Bu sipariş kaydını tamamen silmek istediğinize emin "
                                        "misiniz?"),
              .confirmLabel = QStringLiteral("Sil"),
              .cancelLabel = QStringLiteral("İptal"),
              .icon = QStringLiteral("trash") });
    dialog->setObjectName(QStringLiteral("deleteConfirm"));
    if (co_await openOverlay(dialog) != HostOverlay::Accepted)
        co_return;
    // The deletion below runs to its end before the coroutine goes on, so the progress notice has
    // to be requested first. It passes no colour, which sets it apart from the final result.
    orderDetailNotify(QStringLiteral("Sipariş siliniyor..."), std::nullopt, 1500ms);
    try {
        // The controller refreshes the customer, stock and figures views after the write.
        container.read(ordersControllerProvider)->deleteOrder(order.id);
        // The screen closes after the delete has succeeded. A failed delete jumps to the catch
        // block and leaves the order on view for another try.
        if (self)
            self->closeScreen();
    } catch (...) {
        orderDetailLog(QStringLiteral("order_delete"));
        orderDetailNotify(QStringLiteral("Sipariş silinemedi: ") + orderDetailError(),
                          AppColors::error);
        co_return;
    }
    // This needs no check of the page, which may have gone with closeScreen() just above: nothing
    // here reads a member.
    orderDetailNotify(QStringLiteral("Sipariş başarıyla silindi."), AppColors::error);
}

// Puts the customer, the money, the dates and the notes in one card. The optional rows appear just
// when the order has the value, and the row names serve as object names for finding them.
QWidget *OrderDetailsPage::buildInfoCard(const OrderEntity &order,
                                         const std::optional<CustomerEntity> &customer,
                                         const std::optional<QString> &lookedUpName)
{
    QFrame *card = DetailScreen::card(QStringLiteral("infoCard"));
    auto *column = static_cast<QVBoxLayout *>(card->layout());

    // The name is taken from the best source at hand: the loaded record, then the name map, then
    // the name kept on the order. That last one is trimmed, so a name of three spaces counts as
    // missing. The final fallback separates an order with no customer id, shown as a general
    // customer, from one whose id leads to no name, shown as unknown.
    QString name;
    if (customer)
        name = customer->name;
    else if (lookedUpName)
        name = *lookedUpName;
    else if (order.customerName && !order.customerName->trimmed().isEmpty())
        name = order.customerName->trimmed();
    else
        name = order.customerId.isEmpty() ? QStringLiteral("Genel Müşteri")
                                          : QStringLiteral("Bilinmeyen Müşteri");
    auto *customerRow = new QHBoxLayout;
    customerRow->addWidget(orderDetailIcon(QStringLiteral("person"), kOrderDetailSlate, 18),
                           0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->addWidget(DetailScreen::label(
            QStringLiteral("Müşteri"), AppTextStyle::bodySmall, {}, kOrderDetailSlate));
    names->addWidget(
            DetailScreen::label(name, AppTextStyle::titleMedium, QStringLiteral("customerName")));
    // The number comes from the customer record alone, not from the order or the name map. While
    // the record is loading, the phone line and the contact buttons are missing, and they appear
    // with the render that follows.
    const QString phone = customer ? customer->phone : QString();
    if (!phone.isEmpty())
        names->addWidget(DetailScreen::label(formatPhoneForDisplay(phone),
                                             AppTextStyle::bodySmall,
                                             QStringLiteral("customerPhone"),
                                             kOrderDetailSlate));
    customerRow->addLayout(names, 1);
    if (!phone.isEmpty()) {
        // Builds one round button for one link. The link is worked out while the card is built and
        // copied into the handler, so a changed number takes effect through the next render.
        const auto contact = [&](const QString &tip, const QString &icon, const QColor &color,
                                 const QUrl &url) {
            auto *button = new QToolButton;
            button->setObjectName(tip);
            button->setToolTip(tip);
            button->setIcon(KitIcon::icon(icon, Qt::white, 18));
            button->setFixedSize(38, 38);
            button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                                 "border-radius: 19px; }")
                                          .arg(color.name()));
            connect(button, &QToolButton::clicked, this, [this, url] {
                openContact(url);
            });
            customerRow->addWidget(button);
        };
        contact(QStringLiteral("Ara"), QStringLiteral("phone"), kOrderDetailGreen,
                OrderDetailRules::phoneLink(QStringLiteral("tel"), phone));
        contact(QStringLiteral("SMS"), QStringLiteral("mail"), QColor(0x25, 0x63, 0xEB),
                OrderDetailRules::phoneLink(QStringLiteral("sms"), phone));
        // The order is passed as well as the number, because this link is built from both.
        contact(QStringLiteral("WhatsApp"), QStringLiteral("chat"), QColor(0x22, 0xC5, 0x5E),
                OrderDetailRules::whatsAppLink(phone, order));
    }
    column->addLayout(customerRow);
    column->addWidget(orderDetailDivider());
    addPaymentRows(column, order);
    column->addWidget(orderDetailDivider());
    column->addWidget(orderInfoRow(QStringLiteral("Oluşturma"),
                                   order.createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                   QStringLiteral("calendar"), QStringLiteral("createdRow")));
    if (order.createdBy && !order.createdBy->isEmpty())
        column->addWidget(orderInfoRow(QStringLiteral("İşlemi Yapan"), *order.createdBy,
                                       QStringLiteral("person"), QStringLiteral("createdByRow")));
    if (order.expectedDeliveryDate) {
        // Worked out once and used twice, so the red date and the overdue tag cannot disagree.
        const bool overdue = order.isOverdue();
        column->addWidget(orderInfoRow(
                QStringLiteral("Teslim Tarihi"),
                order.expectedDeliveryDate->toString(QStringLiteral("dd.MM.yyyy")),
                QStringLiteral("calendar"), QStringLiteral("dueRow"),
                overdue ? AppColors::error : AppColors::ink, overdue));
    }
    if (order.actualDeliveryDate)
        column->addWidget(orderInfoRow(
                QStringLiteral("Teslim Edildi"),
                order.actualDeliveryDate->toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                QStringLiteral("check_circle"), QStringLiteral("deliveredRow"), kOrderDetailGreen));
    if (order.notes && !order.notes->isEmpty())
        column->addWidget(orderInfoRow(QStringLiteral("Notlar"), *order.notes,
                                       QStringLiteral("info"), QStringLiteral("notesRow")));
    return card;
}

// Adds the payment rows straight into the info card's column. The number of rows depends on how
// much is known: a single state row, three rows for a settled sale, or three rows and a button
// when money is owed.
void OrderDetailsPage::addPaymentRows(QVBoxLayout *column, const OrderEntity &order)
{
    const auto info = m_container.read(orderPaymentInfoProvider(order.id));
    // Both a missing result and a result without a sale record end here, because there are no
    // amounts to show. The loading text appears just while no value is held and the load is
    // running; a failed load and a missing sale record both read as unknown.
    if (!info->hasValue() || !info->value().saleTx) {
        const QString text = !info->hasValue() && info->isLoading()
                ? QStringLiteral("Yükleniyor...")
                : QStringLiteral("Bilinmiyor");
        column->addWidget(orderInfoRow(QStringLiteral("Ödeme Yöntemi"), text,
                                       QStringLiteral("wallet"), QStringLiteral("paymentState")));
        return;
    }
    // These rows use fromSaleRow, whereas handleDelivery works from forDelivery, so the debt shown
    // here and the debt asked for at delivery can differ.
    const OrderDetailRules::MoneyPosition position = OrderDetailRules::fromSaleRow(info->value());
    // The same tolerance as in handleDelivery. This one flag sets the colour of the state and debt
    // rows and decides whether the payment button is offered, so they agree with one another.
    const bool owes = position.remainingDebt > OrderDetailRules::kSettledTolerance;
    column->addWidget(orderInfoRow(QStringLiteral("Ödeme Yöntemi"),
                                   OrderDetailRules::paymentStateText(info->value(), position),
                                   QStringLiteral("wallet"), QStringLiteral("paymentState"),
                                   owes ? AppColors::error : kOrderDetailGreen));
    column->addWidget(orderInfoRow(QStringLiteral("Ödenen Miktar"),
                                   orderDetailLira(position.paid), QStringLiteral("money"),
                                   QStringLiteral("paidAmount"),
                                   position.paid > 0 ? kOrderDetailGreen : AppColors::ink));
    column->addWidget(orderInfoRow(QStringLiteral("Kalan Borç"),
                                   orderDetailLira(position.remainingDebt),
                                   QStringLiteral("money"), QStringLiteral("remainingDebt"),
                                   owes ? AppColors::error : kOrderDetailGreen));
    if (!owes)
        return;
    auto *pay = new QPushButton(QStringLiteral("Ödeme Al / Borç Kapat"));
    pay->setObjectName(QStringLiteral("takePayment"));
    pay->setMinimumHeight(42);
    pay->setIcon(KitIcon::icon(QStringLiteral("wallet"), Qt::white, 18));
    pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                      "border-radius: 10px; font-weight: 600; }")
                               .arg(AppColors::primary.name()));
    // The handler carries its own copy of the order, because the card and this button may be
    // rebuilt before the payment dialog is done.
    connect(pay, &QPushButton::clicked, this, [this, order] {
        takePayment(order);
    }, Qt::QueuedConnection);
    column->addWidget(pay);
}

// Opens the order wizard on the existing order. It needs no QPointer, since after the wait it uses
// just the local id and the container reference.
QCoro::Task<> OrderDetailsPage::editOrder(OrderEntity order)
{
    Container &container = m_container;
    // The id is copied out before the order is moved into the dialog. Reading order.id afterwards
    // would give an unspecified value.
    const QString id = order.id;
    co_await OrderCreationDialog::show(window(), container, std::move(order));
    // Whatever the wizard ended with, the order may have changed under this screen.
    container.invalidate(orderPaymentInfoProvider(id));
    container.invalidate(orderDetailProvider(id));
}

QCoro::Task<> OrderDetailsPage::takePayment(OrderEntity order)
{
    QPointer<OrderDetailsPage> self = this;
    Container &container = m_container;
    // The wait comes first and the page is tested afterwards, so the test sees the state after the
    // dialog has closed. A dismissed dialog or a closed page skips the refresh.
    if (co_await OrderPaymentDialog::show(window(), container, order) && self) {
        container.invalidate(orderPaymentInfoProvider(order.id));
        container.invalidate(orderDetailProvider(order.id));
    }
}

// Lists the order lines and adds up the subtotal in the same pass, so the totals at the bottom
// come from the same numbers as the lines above them.
QWidget *OrderDetailsPage::buildLinesCard(const OrderEntity &order)
{
    QFrame *card = DetailScreen::card(QStringLiteral("linesCard"));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    double subtotal = 0.0;
    for (qsizetype i = 0; i < order.items.size(); ++i) {
        const Json &item = order.items[i];
        // The divider goes before each line but the first, which puts one between neighbours and
        // none at the top. The divider above the totals is added after the loop.
        if (i > 0)
            column->addWidget(orderDetailDivider());
        const double quantity = orderDetailReal(item, "quantity");
        const double price = orderDetailReal(item, "unit_price");
        // The sum uses the unrounded products, and rounding happens just for display. Two pieces
        // at 45.50 and one at 10.00 give 91.00 + 10.00 = 101.00.
        subtotal += quantity * price;
        QString name = orderDetailText(item, "product_name");
        // Lines stored without a product name still show something that identifies the product.
        if (name.isEmpty())
            name = orderDetailText(item, "product_id");
        // Pieces keep their bare count; any other unit is named, a weight with its decimals.
        const QString unit = LineUnit::ofLine(item);
        // This flag picks the quantity format in both the badge and the price line, so a weight is
        // not shown as a bare number in either place.
        const bool pieces = LineUnit::isPiece(unit);
        auto *line = new QHBoxLayout;
        QLabel *badge = DetailScreen::label(pieces ? OrderDetailRules::quantityText(quantity)
                                                   : LineUnit::text(quantity, unit),
                                            AppTextStyle::labelLarge,
                                            QStringLiteral("quantityBadge"),
                                            kOrderDetailDarkGreen);
        badge->setFixedHeight(36);
        badge->setMinimumWidth(36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(badge->styleSheet()
                             + QStringLiteral("QLabel { background: #DCFCE7; border-radius: 8px; "
                                              "padding: 0 6px; }"));
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->addWidget(
                DetailScreen::label(name, AppTextStyle::bodyMedium, QStringLiteral("lineName")));
        texts->addWidget(DetailScreen::label(
                QString::number(price, 'f', 2) + QStringLiteral(" TL x ")
                        + (pieces ? OrderDetailRules::quantityDecimalText(quantity)
                                  : LineUnit::text(quantity, unit)),
                AppTextStyle::bodySmall,
                QStringLiteral("linePrice"),
                kOrderDetailSlate));
        line->addLayout(texts, 1);
        line->addWidget(DetailScreen::label(orderDetailTl(quantity * price),
                                            AppTextStyle::titleSmall,
                                            QStringLiteral("lineTotal")));
        column->addLayout(line);
    }
    column->addWidget(orderDetailDivider());
    // Captures just the column, by value, and is called for up to three rows. The name goes on the
    // value label, which makes the amount easy to find.
    const auto totalRow = [column](const QString &label, const QString &value, const QString &name,
                                   const QColor &color, AppTextStyle style) {
        auto *row = new QHBoxLayout;
        row->addWidget(DetailScreen::label(label, style));
        row->addStretch();
        row->addWidget(DetailScreen::label(value, style, name, color));
        column->addLayout(row);
    };
    // Without a discount the subtotal equals the total, so both extra rows are left out and the
    // last row has the simpler caption.
    const bool discounted = order.discountAmount > 0;
    if (discounted) {
        totalRow(QStringLiteral("Ara Toplam"), orderDetailTl(subtotal), QStringLiteral("subtotal"),
                 AppColors::ink, AppTextStyle::bodyMedium);
        totalRow(QStringLiteral("İndirim"), QStringLiteral("-") + orderDetailTl(order.discountAmount),
                 QStringLiteral("discount"), AppColors::error, AppTextStyle::bodyMedium);
    }
    // The total is held at zero when the discount is larger than the subtotal. With a subtotal of
    // 101.00, a discount of 15 shows 86.00 TL, while a discount of 120 gives -19 and shows 0.00
    // TL.
    totalRow(discounted ? QStringLiteral("Genel Toplam") : QStringLiteral("Toplam"),
             orderDetailTl(std::max(subtotal - order.discountAmount, 0.0)),
             QStringLiteral("netTotal"), kOrderDetailGreen, AppTextStyle::titleLarge);
    return card;
}

// Offers the return for an order that has been delivered. render() makes that check, so this
// method does not repeat it.
QWidget *OrderDetailsPage::buildDeliveredPanel(const OrderEntity &order)
{
    QFrame *panel = DetailScreen::card(QStringLiteral("deliveredPanel"));
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    auto *row = new QHBoxLayout;
    row->addWidget(orderDetailBadge(QStringLiteral("check"), kOrderDetailGreen,
                                    QColor(0xDC, 0xFC, 0xE7)),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(DetailScreen::label(QStringLiteral("Sipariş Teslim Edildi"),
                                         AppTextStyle::titleMedium));
    QLabel *line = DetailScreen::label(
            QStringLiteral("Müşteri iade talebinde bulunduysa iade alabilirsiniz."),
            AppTextStyle::bodySmall,
            {},
            kOrderDetailSlate);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *back = new QPushButton(QStringLiteral("İade Al"));
    back->setObjectName(QStringLiteral("takeReturn"));
    back->setIcon(KitIcon::icon(QStringLiteral("undo"), Qt::white, 16));
    back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                       "border-radius: 8px; padding: 8px 14px; font-weight: 600; }")
                                .arg(kOrderDetailOrange.name()));
    // Opens the same return dialog as the offer in confirmDelete, here without a question first
    // because the button already names the action.
    connect(back, &QPushButton::clicked, this, [this, order] {
        OrderReturnDialog::open(this, m_container, order);
    }, Qt::QueuedConnection);
    row->addWidget(back, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return panel;
}

// Prints the order receipt from the customer and order copied when the button was built. What the
// printing throws is caught here, because nobody waits for this coroutine's result.
QCoro::Task<> OrderDetailsPage::printReceipt(OrderEntity order,
                                             std::optional<CustomerEntity> customer)
{
    QPointer<OrderDetailsPage> self = this;
    try {
        const auto notifier = m_container.read(settingsNotifierProvider);
        // There are three cases. Held settings are copied, so they stay valid during the wait
        // below. A failed load without held settings is thrown on purpose to reach the catch
        // block, where it is reported like a print error. Settings that are still loading leave
        // the optional empty, and printing goes ahead with that.
        std::optional<Settings> settings;
        if (const Settings *held = notifier->state().valueOrNull())
            settings = *held;
        else if (notifier->state().hasError())
            throw StateError(notifier->state().error().message);
        const auto actions = m_container.read(orderDetailsActionsProvider);
        const OrderPrintOutcome printed = co_await actions->printReceipt(settings, customer, order);
        if (self)
            orderDetailNotify(printed == OrderPrintOutcome::queued
                                      ? QStringLiteral("Sipariş fişi yazdırma sırasına alındı.")
                                      : QStringLiteral("Sipariş fişi başarıyla yazdırıldı."),
                              kOrderDetailGreen);
    } catch (...) {
        // The log entry is written even when the page has closed, while the notice is left out in
        // that case.
        orderDetailLog(QStringLiteral("order_receipt_print"));
        if (self)
            orderDetailNotify(QStringLiteral("Yazdirma hatası: ") + orderDetailError(),
                              AppColors::error);
    }
}

// Follows the same path as printReceipt with the label action. It differs in the settings: a
// failed load is not turned into an exception here, so the label action is called with empty
// settings.
QCoro::Task<> OrderDetailsPage::printLabel(OrderEntity order,
                                           std::optional<CustomerEntity> customer)
{
    QPointer<OrderDetailsPage> self = this;
    try {
        const auto notifier = m_container.read(settingsNotifierProvider);
        std::optional<Settings> settings;
        // The value is copied out of the notifier because the pointer refers to state that may be
        // replaced while the coroutine waits for the printer.
        if (const Settings *held = notifier->state().valueOrNull())
            settings = *held;
        const auto actions = m_container.read(orderDetailsActionsProvider);
        const OrderPrintOutcome printed = co_await actions->printLabel(settings, customer, order);
        if (self)
            orderDetailNotify(printed == OrderPrintOutcome::queued
                                      ? QStringLiteral("Sipariş etiketi yazdırma sırasına alındı.")
                                      : QStringLiteral("Sipariş etiketi başarıyla yazdırıldı."),
                              kOrderDetailGreen);
    } catch (...) {
        if (self)
            orderDetailNotify(QStringLiteral("Sipariş etiketi hatası: ") + orderDetailError(),
                              AppColors::error);
    }
}

// Asks the opener first and does nothing when it cannot handle the link, for example on a desktop
// with no application for phone calls.
void OrderDetailsPage::openContact(const QUrl &url)
{
    const auto opener = m_container.read(linkOpenerProvider);
    if (opener->canOpen(url))
        opener->openUrl(url);
}

} // namespace korvane
