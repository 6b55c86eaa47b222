/*
 * Turns a scanned or typed code into an order, a sale or a product and takes the user there from
 * an overlay panel. The field, the button and outside callers all go through one submit step,
 * which raises a busy flag and starts a detached task. That task yields once to the event loop,
 * asks the lookup class for a match, then either closes the panel and navigates or shows an error
 * and gives the field back. The lookup runs synchronously and treats a throwing source as no
 * match. The panel can be gone whenever the task resumes, so its members are used only after a
 * check.
 */
#include "presentation/pages/orders/scan_to_open_dialog.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "platform/async/async.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/router_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/sales/sales_controller_providers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The id of a printed code: the field after the first vertical bar, trimmed.
QString scanCodeId(const QString &text)
{
    // "order|42|x" splits into "order", "42" and "x" and gives "42". "order|" gives an empty id,
    // which the lookups by id turn into no match, and so does text without a bar.
    const QStringList parts = text.split(u'|');
    return parts.size() >= 2 ? parts.at(1).trimmed() : QString();
}

} // namespace

OrderScanLookup::OrderScanLookup(Container &container)
    : m_container(container)
{ }

// Returns the id stored on the found order, not the text passed in. An exception is logged and
// becomes nullopt, so resolve can go on to its next source.
std::optional<QString> OrderScanLookup::orderById(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    try {
        if (const auto order = m_container.read(ordersControllerProvider)->findOrderById(id))
            return order->id;
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Scanned order ") + id
                        + QStringLiteral(" not looked up: ") + currentErrorText();
    }
    return std::nullopt;
}

// Tries the internal id before the number shown on the receipt, so a text that fits both opens the
// sale with that id. Both lookups share one try block: if the first throws, the second is not
// attempted.
std::optional<QString> OrderScanLookup::saleById(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    try {
        const auto sales = m_container.read(salesControllerProvider);
        // A receipt's barcode, or its number typed, reads as the number the receipt shows.
        if (const auto sale = sales->findSaleById(id))
            return sale->id;
        if (const auto sale = sales->findSaleByShownNumber(id))
            return sale->id;
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Scanned sale ") + id
                        + QStringLiteral(" not looked up: ") + currentErrorText();
    }
    return std::nullopt;
}

// Runs from the most specific reading to the broadest, and the first match wins: a prefixed id,
// then orders, sales and products by the whole code. A text that fits both an order and a sale
// therefore opens the order, and changing the sequence changes what such a code opens.
OrderScanResolution OrderScanLookup::resolve(const QString &text)
{
    using Kind = OrderScanResolution::Kind;
    const QString code = text.trimmed();
    if (code.isEmpty())
        return {};
    // The prefixes are case-sensitive. "order|42" first looks up order 42; if that finds nothing,
    // the code falls through and the searches below receive the full "order|42", prefix included.
    if (code.startsWith(QLatin1String("order|"))) {
        if (const auto id = orderById(scanCodeId(code)))
            return { Kind::order, *id, std::nullopt, {} };
    } else if (code.startsWith(QLatin1String("sale|"))) {
        if (const auto id = saleById(scanCodeId(code)))
            return { Kind::sale, *id, std::nullopt, {} };
    }
    // Each source has its own guard, so a failure in orders still lets sales and products be
    // searched. If every source fails, the result is the same notFound as for an unknown code, and
    // only the log tells the two apart.
    try {
        if (const auto order = m_container.read(ordersControllerProvider)->findOrderByIdOrQuery(code))
            return { Kind::order, order->id, std::nullopt, {} };
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Orders not searched for scanned code ") + code
                        + QStringLiteral(": ") + currentErrorText();
    }
    if (const auto id = saleById(code))
        return { Kind::sale, *id, std::nullopt, {} };
    try {
        // Braced initialisers are evaluated left to right, so the id is copied out before the
        // product is moved into the result. Swapping these fields would read from a moved-from
        // value.
        if (auto product = m_container.read(productsControllerProvider)->findProductByIdOrBarcode(code))
            return { Kind::product, product->id, std::move(product), {} };
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Products not searched for scanned code ")
                        + code + QStringLiteral(": ") + currentErrorText();
    }
    return { Kind::notFound, {}, std::nullopt,
             u'"' + code + u'"' + QStringLiteral(" koduna ait sipariş veya satış bulunamadı.") };
}

// Shows the panel over the host, sized from the host's dimensions at the moment of the call. A
// caller may pass its own navigate function; otherwise the default below is used.
QCoro::Task<> ScanToOpenDialog::show(QWidget *host, Container &container, Navigate navigate)
{
    // The default navigation holds guarded pointers because it can run after the panel has closed,
    // for example from the action on a product notice. Without the container it does nothing;
    // without the host widget an order falls back to the router.
    if (!navigate) {
        QPointer<Container> box = &container;
        QPointer<QWidget> over = host;
        navigate = [box, over](const QString &location) {
            if (!box)
                return;
            // An order opens as it does from every list: a dialog on wide windows, a page on
            // narrow ones.
            const QString orderPrefix = AppRoutes::orderDetail(QString());
            // The prefix is the order route built with an empty id, so cutting its length off the
            // location leaves the order id. This holds only while the id is the last part of that
            // route.
            if (over && location.startsWith(orderPrefix)) {
                runDetached(OrderDetailsPage::show(over, *box, location.mid(orderPrefix.size())),
                            QStringLiteral("ScanToOpenDialog.openOrder"));
                return;
            }
            box->read(routerProvider)->push(location);
        };
    }
    auto *content = new ScanToOpenDialog(container, std::move(navigate));
    const QSize area = host->size();
    OverlayDialogOptions options;
    options.backdropOpacity = 0.65;
    options.cornerRadius = 24;
    // A host of 800 by 600 allows a card of 540 by 552, as 92% of 600 is below the 680 cap. At 400
    // by 800 the card may take 368 by 704, with side margins of 16.
    if (area.width() >= 720) {
        options.maxCardSize = QSize(540, qMin(int(area.height() * 0.92), 680));
        options.margin = 24;
    } else {
        options.maxCardSize = QSize(int(area.width() * 0.92), int(area.height() * 0.88));
        options.margin = int(area.width() * 0.04);
    }
    // Splits the height left over evenly above and below: 600 minus 552 leaves 24 on each side,
    // 800 minus 704 leaves 48.
    options.verticalMargin = qMax(0, (area.height() - options.maxCardSize.height()) / 2);
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("scanToOpenDialog"));
    // The panel doesn't close itself; it only asks, and the overlay dialog around it does the
    // rejecting. With the dialog as context, the connection ends when the dialog is destroyed.
    QObject::connect(content, &ScanToOpenDialog::closeRequested, dialog, [dialog] { dialog->reject(); });
    co_await openOverlay(dialog);
}

// Keeps a reference to the container, which must outlive the panel, and its own copy of the
// navigate function.
ScanToOpenDialog::ScanToOpenDialog(Container &container, Navigate navigate, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("scanToOpen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *badge = new QLabel(this);
    badge->setPixmap(KitIcon::pixmap(QStringLiteral("barcode_scan"), AppColors::primary, 28));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                 .arg(AppColors::primaryContainer.name()));
    header->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(KitText::label(QStringLiteral("Sipariş & Satış QR Okuyucu"), AppTextStyle::titleMedium, this));
    titles->addWidget(KitText::label(QStringLiteral("Fiş QR kodunu veya barkodunu okutun"), AppTextStyle::bodySmall, this));
    header->addLayout(titles, 1);
    QToolButton *close = KitIcon::closeButton(this, AppColors::muted, QStringLiteral("scanToOpenClose"), QStringLiteral("Kapat"));
    connect(close, &QToolButton::clicked, this, &ScanToOpenDialog::closeRequested);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("handheldPlaceholder"));
    placeholder->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and radius to this box. A bare rule would also reach
    // the labels and the button inside it.
    placeholder->setStyleSheet(QStringLiteral("#handheldPlaceholder { background: %1; border-radius: 16px; }")
                                       .arg(AppColors::pageBackground.name()));
    placeholder->setFixedHeight(130);
    {
        auto *lay = new QVBoxLayout(placeholder);
        lay->setSpacing(4);
        auto *icon = new QLabel(placeholder);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("barcode_scan"), AppColors::muted, 30));
        icon->setAlignment(Qt::AlignCenter);
        lay->addWidget(icon);
        auto *title = KitText::label(QStringLiteral("El Tipi Barkod Okuyucu Modu"), AppTextStyle::titleSmall, placeholder);
        title->setAlignment(Qt::AlignCenter);
        lay->addWidget(title);
        auto *line = KitText::label(QStringLiteral("USB barkod tabancasıyla fişi okutun veya kodu elle yazın."),
                                    AppTextStyle::bodySmall, placeholder);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        lay->addWidget(line);
        auto *camera = new QPushButton(QStringLiteral("Kamerayı Aç"), placeholder);
        camera->setObjectName(QStringLiteral("cameraToggle"));
        camera->setProperty("kind", QStringLiteral("outlined"));
        // Without a camera scanner the switch has nothing to show.
        connect(camera, &QPushButton::clicked, this, [this] { m_cameraOn = !m_cameraOn; });
        lay->addWidget(camera, 0, Qt::AlignHCenter);
    }
    column->addWidget(placeholder);

    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("scanError"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    m_errorBox->setStyleSheet(QStringLiteral("#scanError { background: #FEF2F2; border: 1px solid #FECACA;"
                                             " border-radius: 12px; }"));
    {
        auto *row = new QHBoxLayout(m_errorBox);
        auto *icon = new QLabel(m_errorBox);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 20));
        row->addWidget(icon, 0, Qt::AlignTop);
        m_error = KitText::label({}, KitText::font(AppTextStyle::bodyMedium), AppColors::error, m_errorBox);
        m_error->setWordWrap(true);
        row->addWidget(m_error, 1);
    }
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("scanCodeField"));
    m_field->setPlaceholderText(QStringLiteral("Sipariş No, Fiş No veya Barkod…"));
    m_field->addAction(KitIcon::icon(QStringLiteral("barcode_scan"), AppColors::muted, 18),
                       QLineEdit::LeadingPosition);
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(44);
    connect(m_field, &QLineEdit::textChanged, this, &ScanToOpenDialog::updateButton);
    // Return reaches submit without going through the button, so a disabled button doesn't block
    // it. That is why submit repeats the checks for blank text and a running search.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(m_field->text()); });
    inputRow->addWidget(m_field, 1);
    // A single ampersand would be read as a shortcut marker and hidden.
    m_find = new QPushButton(QStringLiteral("Bul && Aç"), this);
    m_find->setObjectName(QStringLiteral("scanFind"));
    m_find->setMinimumHeight(44);
    connect(m_find, &QPushButton::clicked, this, [this] { submit(m_field->text()); });
    inputRow->addWidget(m_find);
    column->addLayout(inputRow);

    auto *footer = new QHBoxLayout;
    auto *info = new QLabel(this);
    info->setPixmap(KitIcon::pixmap(QStringLiteral("info"), AppColors::hint, 16));
    footer->addWidget(info, 0, Qt::AlignTop);
    auto *footerText = KitText::label(
            QStringLiteral("Okutulan sipariş anında açılarak durum güncelleme ve teslimat paneline yönlendirilir."),
            AppTextStyle::bodySmall, this);
    footerText->setWordWrap(true);
    footer->addWidget(footerText, 1);
    column->addLayout(footer);
    column->addStretch(1);

    // The field starts empty, so this first call disables the button before any text change has
    // fired.
    updateButton();
    const QPointer<QLineEdit> field = m_field;
    // Focus waits for the next turn of the event loop because the panel is still under
    // construction here, before show has put it into its overlay.
    QTimer::singleShot(0, m_field, [field] {
        if (field)
            field->setFocus();
    });
}

QString ScanToOpenDialog::errorText() const
{
    // Asks isHidden rather than isVisible, so the message can be read even while a parent widget
    // isn't on screen.
    return m_errorBox->isHidden() ? QString() : m_error->text();
}

// Returns whether the text was accepted for a search, not whether anything was found. Blank text
// and a call during a running search are refused with false and change nothing.
bool ScanToOpenDialog::submit(const QString &text)
{
    if (m_searching || text.trimmed().isEmpty())
        return false;
    // The flag goes up before the task starts, so a detection that arrives meanwhile is refused.
    setSearching(true);
    m_errorBox->hide();
    runDetached(resolveAndNavigate(text), QStringLiteral("ScanToOpenDialog.resolve"));
    return true;
}

// Takes the text by value because the coroutine suspends at once, while submit only holds a
// reference that may point to a temporary. resolutionFinished is emitted only when the panel stays
// open, after no match or an error.
QCoro::Task<> ScanToOpenDialog::resolveAndNavigate(QString text)
{
    const QPointer<ScanToOpenDialog> self(this);
    // One turn of the event loop, so the busy state is on screen before the lookups run.
    co_await delay(0);
    if (!self)
        co_return;
    using Kind = OrderScanResolution::Kind;
    try {
        OrderScanResolution found = OrderScanLookup(m_container).resolve(text);
        if (!self)
            co_return;
        // Closing may delete the panel, so what outlives it is copied first.
        const Navigate navigate = m_navigate;
        // The found cases close the panel first and then navigate, using only local copies. They
        // leave the busy flag raised, so a panel on its way out refuses another submit.
        switch (found.kind) {
        case Kind::order:
            Q_EMIT closeRequested();
            navigate(AppRoutes::orderDetail(found.id));
            co_return;
        case Kind::sale:
            Q_EMIT closeRequested();
            navigate(AppRoutes::saleDetail(found.id));
            co_return;
        case Kind::product: {
            Q_EMIT closeRequested();
            AppNotification notice;
            // The product is set only for this kind, so reading it here relies on resolve filling
            // it. A price of 12.5 is written as "12.50 ₺". The action captures its own copy of
            // navigate because the notice can outlast the panel.
            notice.text = QStringLiteral("Ürün bulundu: ") + found.product->name + QStringLiteral(" (")
                    + QString::number(found.product->price, 'f', 2) + QStringLiteral(" ₺)");
            // Its default duration, so later notices are not held behind it.
            notice.action = AppNotificationAction { QStringLiteral("Satışa Git"),
                                                    [navigate] { navigate(AppRoutes::sales); },
                                                    std::nullopt };
            AppNotificationHost::show(std::move(notice));
            co_return;
        }
        case Kind::blank:
        case Kind::notFound:
            setSearching(false);
            showError(found.message);
            break;
        }
    } catch (...) {
        // An exception can also come from closing or navigating, when the panel may already be
        // deleted, so it is checked again before the error is shown.
        if (!self)
            co_return;
        setSearching(false);
        showError(QStringLiteral("Arama sırasında hata oluştu: ") + exceptionMessage(std::current_exception()));
    }
    // Disabling the field for the search took its focus away, and a disabled widget can't take it
    // back. This must therefore follow setSearching(false), and it lets the next scan land in the
    // field.
    m_field->setFocus();
    Q_EMIT resolutionFinished();
}

// Changes the flag, the field and the button together, so that the controls match what submit will
// accept.
void ScanToOpenDialog::setSearching(bool searching)
{
    m_searching = searching;
    m_field->setEnabled(!searching);
    updateButton();
}

// An empty text hides the box instead of showing it blank.
void ScanToOpenDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_errorBox->setVisible(!text.isEmpty());
}

// Needs both an idle panel and text that isn't just spaces: "  " keeps the button disabled, " 42 "
// enables it. During a search the label turns into an ellipsis.
void ScanToOpenDialog::updateButton()
{
    m_find->setEnabled(!m_searching && !m_field->text().trimmed().isEmpty());
    m_find->setText(m_searching ? QStringLiteral("…") : QStringLiteral("Bul && Aç"));
}

} // namespace korvane
