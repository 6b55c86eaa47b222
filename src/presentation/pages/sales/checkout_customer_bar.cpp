/*
 * Draws the customer row of the checkout and the frame it opens for picking a customer. Data comes
 * in through setCustomer, which stores the value and renders it; a choice from the picker or the
 * clear chip goes out through the select action, and the row changes once the host hands a
 * customer back. The receipt toggle runs apart from this: it reads and writes the settings held by
 * the container, and a listener redraws it. The frame is built anew per opening, sits in a dialog
 * or a bottom sheet, and dismisses that overlay before it reports a choice.
 */
#include "presentation/pages/sales/checkout_customer_bar.h"

#include "config/theme/app_colors.h"
#include "domain/utils/number_formatting.h"
#include "platform/container/container.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/customer_picker_widget.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/settings/settings_providers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
namespace {

const QColor kCustomerBarGrey { 0x6B, 0x72, 0x80 };
const QColor kCustomerBarRedField { 0xFE, 0xE2, 0xE2 };

// Builds a flat coloured button owned by `parent`. An empty `icon` leaves the button text only, as
// the clear chip does. The colours go into the style sheet through QColor::name(), which drops
// alpha, so pass opaque ones.
QToolButton *customerBarChip(const QString &name,
                             const QString &text,
                             const QString &icon,
                             const QColor &ink,
                             const QColor &field,
                             QWidget *parent)
{
    auto *chip = new QToolButton(parent);
    chip->setObjectName(name);
    chip->setText(text);
    chip->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        chip->setIcon(KitIcon::icon(icon, ink, 18));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                       " border-radius: 8px; padding: 6px 10px;"
                                       " font-weight: 600; font-size: 12px; }")
                                .arg(ink.name(), field.name()));
    return chip;
}

// The print icon in grey with a stroke across it: printing switched off.
QIcon customerBarCrossedPrintIcon()
{
    // The pixmap is asked for at a ratio of 2, so the coordinates and pen widths below are
    // multiplied by 2 as well: the stroke runs from (4, 4) to (36, 36). Change the ratio and these
    // factors together.
    const int size = 20;
    QPixmap pixmap = KitIcon::pixmap(QStringLiteral("print"), kCustomerBarGrey, size, 2.0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QLineF stroke(QPointF(2, 2) * 2.0, QPointF(size - 2, size - 2) * 2.0);
    // A white gap on either side keeps the stroke apart from the lines of the icon.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // In Clear mode the pen erases down to transparent, and the button's own background shows in
    // the gap. This pen is 6.8 wide and the grey one 3.2, which leaves 1.8 free on either side of
    // the stroke.
    painter.setPen(QPen(Qt::transparent, 3.4 * 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(stroke);
    // Back to normal drawing, or the second line would erase as well instead of painting the
    // stroke.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(kCustomerBarGrey, 1.6 * 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(stroke);
    return QIcon(pixmap);
}

} // namespace

// A positive balance is credit of the customer, a negative one is debt. The amount is formatted
// without its sign, so caption and colour alone tell the two apart: -150 gives the digits of 150
// under "Geçmiş Borç" in the error colour.
CustomerBalanceLook CustomerBalanceLook::of(double balance)
{
    const QString digits = NumberFormatting::plainLira(std::abs(balance));
    if (balance > 0)
        return { QStringLiteral("Alacak"), digits, AppColors::primary };
    if (balance < 0)
        return { QStringLiteral("Geçmiş Borç"), digits, AppColors::error };
    return { QStringLiteral("Borç Yok"), NumberFormatting::plainLira(0), kCustomerBarGrey };
}

// Puts a title row over the picker. `inDialog` changes just the margins: the dialog gets 16 on all
// sides, the bottom sheet a smaller top and room for the on-screen keyboard.
CustomerSelectionSheet::CustomerSelectionSheet(
        Container &container,
        std::optional<CustomerEntity> customer,
        std::function<void(std::optional<CustomerEntity>)> select,
        bool inDialog,
        QWidget *parent)
    : QWidget(parent)
    , m_select(std::move(select))
{
    setObjectName(QStringLiteral("customerSelectionSheet"));
    auto *column = new QVBoxLayout(this);
    if (inDialog) {
        column->setContentsMargins(16, 16, 16, 16);
    } else {
        // The keyboard height is read once, while the frame is built. With a keyboard 300 high the
        // bottom margin becomes 316; with none showing it stays 16.
        const int keyboard = int(QGuiApplication::inputMethod()->keyboardRectangle().height());
        column->setContentsMargins(16, 8, 16, 16 + keyboard);
    }
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Müşteri Seç"), this);
    title->setObjectName(QStringLiteral("customerSelectionTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;")
                                 .arg(AppColors::ink.name()));
    titleRow->addWidget(title, 1);
    m_close = KitIcon::closeButton(this,
                                   AppColors::ink,
                                   QStringLiteral("customerSelectionClose"),
                                   QStringLiteral("Kapat"));
    // Closing this way leaves the action uncalled, so the customer of the sale stays as it was.
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    // Both outcomes of the picker end in chooseAndClose: a customer is passed on as it is and a
    // cleared selection as nullopt, so the host needs one action for both. The callbacks hold a
    // bare `this`, which works because the picker is a child of this frame.
    CustomerPickerWidget::Callbacks callbacks;
    callbacks.onCustomerSelected = [this](const CustomerEntity &c) {
        chooseAndClose(c);
    };
    callbacks.onClearSelection = [this] {
        chooseAndClose(std::nullopt);
    };
    m_picker = new CustomerPickerWidget(container,
                                        salesCustomerPickerConfig(),
                                        std::move(customer),
                                        std::move(callbacks),
                                        false,
                                        this);
    column->addWidget(m_picker, 1);
}

// Takes the customer by value and copies the action into a local, so that nothing after close()
// reads a member of the frame. Keep it that way when adding steps: dismissing the overlay may end
// the life of the frame.
void CustomerSelectionSheet::chooseAndClose(std::optional<CustomerEntity> customer)
{
    // The frame may go with the choice (the host re-renders), so the action runs last but one.
    auto select = m_select;
    // The overlay goes first, so the host reacts to the choice with the picker already dismissed.
    close();
    if (select)
        select(std::move(customer));
}

// Hides QWidget::close, so calls within this class dismiss the overlay around the frame rather
// than the frame widget itself. A frame that sits in no overlay is left untouched.
void CustomerSelectionSheet::close()
{
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->reject();
}

// Builds the whole row once; later changes just show, hide and refill these widgets. The stretch
// has to stay the last item of the row, because render() finds it by that position.
CheckoutCustomerBar::CheckoutCustomerBar(Container &container,
                                         std::function<void(std::optional<CustomerEntity>)> select,
                                         QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_select(std::move(select))
{
    setObjectName(QStringLiteral("checkoutCustomerBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_customerPart = new QWidget(this);
    m_customerPart->setObjectName(QStringLiteral("checkoutCustomerPart"));
    m_customerPart->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter turns a mouse release on this part
    // into opening the picker. The same filter watches its size to cut the name anew.
    m_customerPart->installEventFilter(this);
    auto *part = new QHBoxLayout(m_customerPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(10);
    m_avatar = new QLabel(m_customerPart);
    m_avatar->setObjectName(QStringLiteral("checkoutCustomerAvatar"));
    m_avatar->setFixedSize(32, 32);
    m_avatar->setAlignment(Qt::AlignCenter);
    part->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name = new QLabel(m_customerPart);
    m_name->setObjectName(QStringLiteral("checkoutCustomerName"));
    m_name->setMinimumWidth(40);
    // With the Ignored policy the text's own width has no say in the layout, so a long name cannot
    // push the balance or the chips out of the row. The label takes the room that is left, and
    // render() cuts the name to it.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_phone = new QLabel(m_customerPart);
    m_phone->setObjectName(QStringLiteral("checkoutCustomerPhone"));
    m_phone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_phone->setStyleSheet(
            QStringLiteral("font-size: 11px; color: %1;").arg(kCustomerBarGrey.name()));
    texts->addWidget(m_name);
    texts->addWidget(m_phone);
    part->addLayout(texts, 1);
    auto *balance = new QVBoxLayout;
    balance->setSpacing(0);
    m_balanceCaption = new QLabel(m_customerPart);
    m_balanceCaption->setObjectName(QStringLiteral("checkoutCustomerBalanceCaption"));
    m_balanceCaption->setAlignment(Qt::AlignRight);
    m_balanceAmount = new QLabel(m_customerPart);
    m_balanceAmount->setObjectName(QStringLiteral("checkoutCustomerBalanceAmount"));
    m_balanceAmount->setAlignment(Qt::AlignRight);
    balance->addWidget(m_balanceCaption);
    balance->addWidget(m_balanceAmount);
    part->addLayout(balance);
    row->addWidget(m_customerPart, 1);
    row->addSpacing(12);

    m_receiptToggle = new QToolButton(this);
    m_receiptToggle->setObjectName(QStringLiteral("printReceiptToggle"));
    m_receiptToggle->setFixedSize(36, 36);
    m_receiptToggle->setIconSize(QSize(20, 20));
    m_receiptToggle->setCursor(Qt::PointingHandCursor);
    connect(m_receiptToggle, &QToolButton::clicked, this, [this] { togglePrintReceipt(); });
    row->addWidget(m_receiptToggle);
    row->addSpacing(8);

    m_selectChip = customerBarChip(QStringLiteral("checkoutSelectCustomer"),
                                   QStringLiteral("Müşteri Seç"),
                                   QStringLiteral("person_add"),
                                   AppColors::onPrimaryContainer,
                                   AppColors::primaryContainer,
                                   this);
    connect(m_selectChip, &QToolButton::clicked, this, [this] { openCustomerSelection(); });
    row->addWidget(m_selectChip);
    m_clearChip = customerBarChip(QStringLiteral("checkoutClearCustomer"),
                                  QStringLiteral("Temizle"),
                                  QString(),
                                  AppColors::error,
                                  kCustomerBarRedField,
                                  this);
    // Reports "no customer" and changes nothing in the bar itself. The row keeps showing the
    // customer until the host calls setCustomer(nullopt).
    connect(m_clearChip, &QToolButton::clicked, this, [this] {
        if (m_select)
            m_select(std::nullopt);
    });
    row->addWidget(m_clearChip);
    // Without a customer the toggle and the chip stand together at the left.
    row->addStretch(0);

    // Settings may change from elsewhere or finish loading after the bar is built, and this
    // redraws the toggle then. The two calls below draw the first state and need the widgets made
    // above.
    m_container.listen(settingsNotifierProvider, this, [this] { renderReceiptToggle(); });
    render();
    renderReceiptToggle();
}

// Stores and draws without calling the select action, so a host that answers a choice by setting
// the customer does not start a loop.
void CheckoutCustomerBar::setCustomer(std::optional<CustomerEntity> customer)
{
    m_customer = std::move(customer);
    render();
}

void CheckoutCustomerBar::render()
{
    const bool has = m_customer.has_value();
    m_customerPart->setVisible(has);
    m_clearChip->setVisible(has);
    m_selectChip->setVisible(!has);
    // The constructor installs a QHBoxLayout, which makes the cast valid. With a customer the end
    // stretch drops to 0 and the customer part takes the free width; without one it becomes 1 and
    // pushes the toggle and the select chip to the left.
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setStretch(row->count() - 1, has ? 0 : 1);
    if (!has)
        return;

    const CustomerEntity &c = *m_customer;
    const CustomerBalanceLook look = CustomerBalanceLook::of(c.balance);
    // Avatar colours know two states while the balance text knows three: a customer with a balance
    // of 0 gets the primary avatar next to a grey "Borç Yok".
    const bool owes = c.balance < 0;
    const QColor tone = owes ? AppColors::error : AppColors::primary;
    const QColor field = owes ? kCustomerBarRedField : AppColors::primaryContainer;
    // Trimming serves the initial alone, so " ali" yields "A" and a name of blanks yields "?". The
    // label and the tooltip keep the name as stored.
    const QString name = c.name.trimmed();
    m_avatar->setText(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 16px;"
                                           " font-weight: 700; font-size: 14px;")
                                    .arg(field.name(), tone.name()));
    // The name is cut for the width the label has right now, which may be nothing useful before
    // the first layout. The resize branch of eventFilter renders again once the real width is
    // known, and the tooltip carries the full name.
    m_name->setText(
            m_name->fontMetrics().elidedText(c.name, Qt::ElideRight, qMax(0, m_name->width())));
    m_name->setToolTip(c.name);
    m_name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px; color: %1;")
                                  .arg(AppColors::ink.name()));
    m_phone->setText(c.phone);
    m_phone->setVisible(!c.phone.isEmpty());
    m_balanceCaption->setText(look.caption);
    m_balanceCaption->setStyleSheet(
            QStringLiteral("font-size: 11px; color: %1;").arg(look.color.name()));
    m_balanceAmount->setText(look.amount);
    m_balanceAmount->setStyleSheet(
            QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(look.color.name()));
}

// Redraws the toggle from the stored setting, not from the press, so the icon changes only once
// the settings themselves have.
void CheckoutCustomerBar::renderReceiptToggle()
{
    const AsyncValue<Settings> settings = m_container.read(settingsNotifierProvider)->state();
    // Hidden while loading, after a failed load and from a press until the row is back, so a
    // press always acts on the stored value.
    if (!settings.hasValue() || settings.isLoading()) {
        m_receiptToggle->hide();
        return;
    }
    const bool on = settings.value().printReceipt;
    m_receiptToggle->setProperty("printing", on);
    if (on) {
        m_receiptToggle->setIcon(KitIcon::icon(QStringLiteral("print"), AppColors::primary, 20));
        m_receiptToggle->setToolTip(QStringLiteral("Otomatik Fiş Yazdırma Açık"));
        // The border colour is written as HexArgb because plain name() would lose its 0.3 opacity.
        m_receiptToggle->setStyleSheet(
                QStringLiteral("QToolButton { background: %1; border: 1px solid %2;"
                               " border-radius: 8px; }")
                        .arg(AppColors::primaryContainer.name(),
                             AppColors::withOpacity(AppColors::primary, 0.3)
                                     .name(QColor::HexArgb)));
    } else {
        m_receiptToggle->setIcon(customerBarCrossedPrintIcon());
        m_receiptToggle->setToolTip(QStringLiteral("Otomatik Fiş Yazdırma Kapalı"));
        m_receiptToggle->setStyleSheet(
                QStringLiteral("QToolButton { background: white;"
                               " border: 1px solid %1; border-radius: 8px; }")
                        .arg(AppColors::border.name()));
    }
    // Undoes the hide() of the loading branch above once a value is there.
    m_receiptToggle->show();
}

// Flips the stored flag. The guard repeats the one in renderReceiptToggle, so a call that arrives
// while the settings load is dropped instead of acting on an old value.
void CheckoutCustomerBar::togglePrintReceipt()
{
    const AsyncValue<Settings> settings = m_container.read(settingsNotifierProvider)->state();
    if (!settings.hasValue() || settings.isLoading())
        return;
    // Only the flag is written: the row as shown may be older than the stored one.
    auto notifier = m_container.read(settingsNotifierProvider);
    // The notifier and the new value are parameters, not captures: the lambda object is gone after
    // this statement, while parameters are copied into the coroutine frame and last across
    // co_await. The shared pointer keeps the notifier alive meanwhile, and the bar itself is not
    // used, so it may go away during the save.
    [](std::shared_ptr<SettingsNotifier> n, bool next) -> QCoro::Task<> {
        // A failed save is the one result handled here. After a successful one the settings
        // listener redraws the toggle.
        if (!co_await n->setPrintReceipt(next))
            AppNotificationHost::show({ .text = QStringLiteral("Fiş yazdırma ayarı kaydedilemedi."),
                                        .backgroundColor = AppColors::error });
    }(notifier, !settings.value().printReceipt);
}

// Opens the picker frame with the present customer and returns the overlay that holds it. The
// window size is taken once, so resizing the window later does not turn a sheet into a dialog.
HostOverlay *CheckoutCustomerBar::openCustomerSelection()
{
    QWidget *host = window();
    const QSize screen = host->size();
    // The overlay sits on the window, not on the bar, so the bar may be destroyed while the picker
    // is open. The guarded pointer then turns a late choice into nothing.
    auto select = [bar = QPointer<CheckoutCustomerBar>(this)](std::optional<CustomerEntity> c) {
        if (bar && bar->m_select)
            bar->m_select(std::move(c));
    };
    // A window 600 wide gets the dialog, one of 599 the sheet.
    if (screen.width() >= kDialogFromWidth) {
        auto *content = new CustomerSelectionSheet(m_container, m_customer, select, true);
        OverlayDialogOptions options;
        options.cornerRadius = 16;
        // The height limit follows the window: 1000 high allows a card of 700.
        options.maxCardSize = QSize(450, int(screen.height() * 0.7));
        auto *dialog = new OverlayDialog(host, content, options);
        dialog->open();
        return dialog;
    }
    // At most 500 wide, centred in the sheet.
    auto *content = new QWidget;
    // The frame takes the width up to its maximum and the two spacers share what is left: in
    // content 560 wide that is 30 on either side.
    auto *centred = new QHBoxLayout(content);
    centred->setContentsMargins(0, 0, 0, 0);
    auto *frame = new CustomerSelectionSheet(m_container, m_customer, select, false, content);
    frame->setMaximumWidth(500);
    centred->addStretch(0);
    centred->addWidget(frame, 1);
    centred->addStretch(0);
    auto *sheet = new BottomSheet(host, content);
    sheet->setMaxHeightFraction(0.85);
    sheet->open();
    return sheet;
}

// Watches the customer part on behalf of the bar. The release is consumed because it has done its
// work by opening the picker; other events go on to their normal handling.
bool CheckoutCustomerBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customerPart && event->type() == QEvent::MouseButtonRelease) {
        openCustomerSelection();
        return true;
    }
    // A new width changes where the name has to be cut. Without a customer the labels are hidden
    // and there is nothing to cut.
    if (watched == m_customerPart && event->type() == QEvent::Resize && m_customer)
        render();
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane
