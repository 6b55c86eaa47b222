/*
 * Shows the payment part of a sale and turns presses into calls on the cart. Total, customer,
 * payment method and submitting state arrive through setInputs, while discount and subtotal are
 * read from the sales flow state; refresh() derives the whole display from both and from the text
 * of the split fields. Presses leave through the replaceable actions, and a payment sets the
 * method and the amounts before it submits. The "karma" method swaps the single payment buttons
 * for the three-field split. The buttons are painted by a class of their own that scales and cuts
 * its text to fit.
 */
#include "presentation/pages/sales/checkout_section.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/models/sales_flow_state.h"
#include "domain/services/detached_task.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"
#include "platform/container/container.h"
#include "presentation/pages/sales/checkout_customer_bar.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/money_field.h"
#include "providers/app/database_providers.h"
#include "providers/app/router_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/sales/sales_flow_controller.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

// Setting a style sheet repolishes the widget even when the text is the same, and the section
// refreshes on every change of the cart.
void checkoutRestyle(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

const QColor kCheckoutBlue { 0x25, 0x63, 0xEB };
const QColor kCheckoutGrey { 0x64, 0x74, 0x8B };
const QColor kCheckoutOrange { 0xEA, 0x58, 0x0C };
const QColor kCheckoutPurple { 0x7C, 0x3A, 0xED };
const QColor kCheckoutLine { 0xE2, 0xE8, 0xF0 };
const QColor kCheckoutBackground { 0xF5, 0xF7, 0xF5 };
const QColor kCheckoutDarkGreen { 0x08, 0x6B, 0x48 };

constexpr int kCheckoutTintedWidth = 50;

// A split field's text as an amount; one that is no amount counts as 0.
double checkoutFieldAmount(const QLineEdit *field)
{
    // Half-typed or empty text is normal while the user edits, so reading a field has no error
    // path.
    return MoneyInput::liraOrZero(field->text());
}

void checkoutNotice(const QString &text)
{
    AppNotification notice;
    notice.text = text;
    notice.backgroundColor = AppColors::error;
    notice.duration = std::chrono::milliseconds(4000);
    AppNotificationHost::show(std::move(notice));
}

QLabel *checkoutLabel(const QString &name, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    return label;
}

// The layout is made as a QHBoxLayout on purpose: addCheckoutPayButton casts the row's layout to
// that type to set stretch factors.
QWidget *checkoutButtonRow(int spacing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

// A button of `row`: the wide ones share the row's width, the tinted ones are small squares.
template<class Press>
CheckoutPayButton *addCheckoutPayButton(QWidget *row,
                                        const QString &name,
                                        const QString &text,
                                        const QString &icon,
                                        const QColor &color,
                                        bool tinted,
                                        Press press)
{
    auto *button = new CheckoutPayButton(icon, color, row);
    button->setObjectName(name);
    button->setText(text);
    button->setTinted(tinted);
    if (tinted)
        button->setFixedWidth(kCheckoutTintedWidth);
    row->layout()->addWidget(button);
    // Stretch 1 lets the wide buttons split what the tinted one leaves. In a single row 398 wide
    // with three gaps of 6, the tinted button takes 50 and the three wide ones get 110 each.
    static_cast<QHBoxLayout *>(row->layout())->setStretchFactor(button, tinted ? 0 : 1);
    // The row is the context object of the connection, so the press handler is dropped together
    // with the row.
    QObject::connect(button, &QAbstractButton::clicked, row, std::move(press));
    return button;
}

} // namespace

// The height is fixed and the width may grow, so how the buttons share a row is decided by its
// stretch factors.
CheckoutPayButton::CheckoutPayButton(const QString &icon, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// refresh() sets the subtitle again on each cart change, so an equal text returns early and saves
// a repaint.
void CheckoutPayButton::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    update();
}

// update() just schedules a paint, so setting colour, text and subtitle one after another ends in
// a single repaint.
void CheckoutPayButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CheckoutPayButton::setTinted(bool tinted)
{
    m_tinted = tinted;
    update();
}

// The hint ignores the texts. A longer amount therefore does not move the row about; paintEvent
// makes the texts fit the width the button was given.
QSize CheckoutPayButton::sizeHint() const
{
    return { 96, kHeight };
}

QSize CheckoutPayButton::minimumSizeHint() const
{
    return { 40, kHeight };
}

// Paints the box, then icon, label and optional subtitle as one centred column. The column is
// measured first, scaled if it is too large, and its texts are cut last, since the cut depends on
// the scale.
void CheckoutPayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool tinted = m_tinted;
    const bool on = isEnabled();
    QColor face = m_color;
    QColor ink = Qt::white;
    QColor subInk = AppColors::withOpacity(Qt::white, 0.8);
    QColor edge = Qt::transparent;
    // Disabled wins over tinted, so a switched-off button looks the same grey in either style
    // apart from its text and icon sizes.
    if (!on) {
        face = kCheckoutBackground;
        ink = subInk = kCheckoutGrey;
        edge = kCheckoutLine;
    } else if (tinted) {
        face = AppColors::withOpacity(m_color, 0.1);
        ink = subInk = m_color;
        edge = AppColors::withOpacity(m_color, 0.3);
    }
    if (isDown())
        face = face.darker(110);
    // Moving the box in by half a pixel puts the one pixel outline on whole pixels and keeps it
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A filled button in its normal state keeps the transparent edge and is drawn with no outline.
    painter.setPen(edge == Qt::transparent ? QPen(Qt::NoPen) : QPen(edge, 1));
    painter.setBrush(face);
    painter.drawRoundedRect(box, 12, 12);

    QFont labelFont = font();
    labelFont.setPixelSize(tinted ? 11 : 14);
    labelFont.setWeight(QFont::Black);
    QFont subFont = font();
    subFont.setPixelSize(11);
    subFont.setWeight(QFont::DemiBold);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics subMetrics(subFont);
    const int iconSize = tinted ? 20 : 18;
    const int gap = 2;
    const bool hasSubtitle = !m_subtitle.isEmpty();
    const int contentHeight
            = iconSize + gap + labelMetrics.height() + (hasSubtitle ? subMetrics.height() : 0);
    // Leaves 6 free on either side, so a button 96 wide has 84 for its texts.
    const int room = width() - 12;
    // The fonts as the painter resolves them for this device, which the texts are shaped in.
    painter.setFont(subFont);
    const QFont deviceSubFont = painter.font();
    painter.setFont(labelFont);
    const QFont deviceLabelFont = painter.font();
    // Each text is measured once; it is cut, if at all, once the column's width is known.
    const qreal labelAdvance = paintedText(m_labelText, text(), deviceLabelFont, -1).advance;
    const qreal subAdvance
            = hasSubtitle ? paintedText(m_subtitleText, m_subtitle, deviceSubFont, -1).advance : 0;
    // The wider of the two texts decides the horizontal scale. Shrinking for width stops at 0.75
    // so that the text stays readable; shrinking for height has no such floor. An empty text
    // counts as 1, which avoids a division by zero.
    const int natural = std::max(qRound(labelAdvance), qRound(subAdvance));
    // Scale the whole column down until it fits, then cut what is still too wide.
    const double scale = std::min({ 1.0,
                                    double(height() - 8) / contentHeight,
                                    std::max(0.75, double(room) / std::max(1, natural)) });
    // The origin moves to the middle of the button before scaling, so the column shrinks towards
    // the centre and the positions below are offsets from it.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const int lineWidth = int(room / scale);
    double y = -contentHeight / 2.0;
    // The icon is rendered at twice the device ratio and drawn into its logical box, which keeps
    // it sharp. An empty source rectangle stands for the whole pixmap.
    painter.drawPixmap(QRectF(-iconSize / 2.0, y, iconSize, iconSize),
                       KitIcon::pixmap(m_icon, ink, iconSize, devicePixelRatioF() * 2),
                       QRectF());
    y += iconSize + gap;
    painter.setPen(ink);
    // Same slot as in the measurement above, now with a real width, so this call lays the text out
    // and later paints with the same values reuse it.
    paintedText(m_labelText, text(), deviceLabelFont, lineWidth)
            .shown.draw(&painter,
                        QRectF(-lineWidth / 2.0, y, lineWidth, labelMetrics.height()),
                        Qt::AlignCenter);
    y += labelMetrics.height();
    if (hasSubtitle) {
        painter.setFont(deviceSubFont);
        painter.setPen(subInk);
        paintedText(m_subtitleText, m_subtitle, deviceSubFont, lineWidth)
                .shown.draw(&painter,
                            QRectF(-lineWidth / 2.0, y, lineWidth, subMetrics.height()),
                            Qt::AlignCenter);
    }
}

// Keeps the measurement and the layout of one text between paints. Text and font form the key of
// the measurement, and the width is checked on top of that for the layout. The result refers to
// the slot itself, so a later call with the same slot may change it; label and subtitle have a
// slot each for that reason.
const CheckoutPayButton::PaintedText &
CheckoutPayButton::paintedText(PaintedText &slot, const QString &text, const QFont &font, int width)
{
    if (slot.text != text || slot.font != font) {
        slot.text = text;
        slot.font = font;
        slot.advance = QFontMetricsF(font).horizontalAdvance(text);
        // -1 marks the layout as out of date. Without this reset a new text of the same line width
        // would still be drawn with the old layout.
        slot.width = -1;
    }
    // A negative width skips the layout. Otherwise the text is laid out again when the width
    // differs from the last one, and elided if its full advance does not fit.
    if (width >= 0 && slot.width != width) {
        slot.width = width;
        slot.shown = LaidOutText(
                slot.advance <= width ? text
                                      : QFontMetrics(font).elidedText(text, Qt::ElideRight, width),
                font);
    }
    return slot;
}

// Takes from the cart what the section is given from outside. The values are listed by position,
// so their order has to follow the members of Inputs.
CheckoutSection::Inputs CheckoutSection::Inputs::of(const SalesFlowState &cart)
{
    return { cart.total(), cart.selectedCustomer, cart.paymentMethod, cart.isSubmitting };
}

// Binds the section's actions to one cart. The lambdas share ownership of it, so the cart lives at
// least as long as these actions do; submitting stays with the caller.
CheckoutSection::Actions CheckoutSection::Actions::forCart(std::shared_ptr<SalesFlowNotifier> cart,
                                                           std::function<void()> submit)
{
    Actions actions;
    actions.selectCustomer = [cart](std::optional<CustomerEntity> c) {
        cart->selectCustomer(c);
    };
    actions.setPaymentMethod = [cart](const QString &method) {
        cart->setPaymentMethod(method);
    };
    actions.setPaidAmount = [cart](double paid) {
        cart->setPaidAmount(paid);
    };
    // The argument order changes here: the action is called with cash, card, credit, while the
    // cart is handed card first and cash second. As these are three doubles, a mix-up would
    // compile without a word.
    actions.setMixedPayment = [cart](double cash, double card, double credit) {
        cart->setMixedPayment(card, cash, credit);
    };
    actions.submit = std::move(submit);
    return actions;
}

// Builds the widgets, then subscribes, then draws. The first refresh() has to come last, because
// it touches the labels, fields and buttons made by the build functions.
CheckoutSection::CheckoutSection(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("checkoutSection"));
    // A QWidget subclass does not paint the background and border of a style sheet unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#checkoutSection { background: %1; border-top: 1px solid %2; }")
                          .arg(kCheckoutBackground.name(), kCheckoutLine.name()));
    auto *outer = new QVBoxLayout(this);
    // The one pixel at the top keeps the scroll area off the border line; sizeHint() adds the same
    // pixel.
    outer->setContentsMargins(0, 1, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("checkoutScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Together with the transparent style above, this lets the section's own background show
    // through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    m_content = content;
    content->setObjectName(QStringLiteral("checkoutContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // The action is looked up when a customer is chosen, not when the bar is built, so setActions
    // may be called later or more than once.
    m_customerBar = new CheckoutCustomerBar(
            container,
            [this](std::optional<CustomerEntity> customer) {
                if (m_actions.selectCustomer)
                    m_actions.selectCustomer(std::move(customer));
            },
            content);
    column->addWidget(m_customerBar);
    column->addWidget(buildTotalBox());
    column->addWidget(buildKarmaSplit());
    column->addWidget(buildPaymentButtons());
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The scroll area keeps the content's new size to itself; the section's own height has to
    // follow it, or it stays as tall as the mixed split made it once that closes.
    content->installEventFilter(this);

    // The starting state is remembered so that the listener below can tell a cart that has just
    // become empty from one that was empty before.
    const std::shared_ptr<SalesFlowNotifier> flow = container.read(salesFlowProvider);
    m_cartWasEmpty = flow->state().cartQuantities.isEmpty();
    // When the cart goes from filled to empty, the split amounts of that sale are wiped so they do
    // not turn up in the next one. Other cart changes leave typed amounts alone. The remembered
    // state is updated after the comparison, or the change would go unseen.
    container.listen(salesFlowProvider, this, [this] {
        const bool empty = m_container.read(salesFlowProvider)->state().cartQuantities.isEmpty();
        if (empty && !m_cartWasEmpty)
            clearSplit();
        m_cartWasEmpty = empty;
        refresh();
    });
    // Two further sources affect the buttons: the hardware setup decides what the card button
    // offers, and the maintenance state can lock payments.
    container.listen(hardwareConfigProvider, this, [this] { refresh(); });
    container.listen(cutoffMaintenanceStateProvider, this, [this] { refresh(); });
    refresh();
}

// Returns a box without a parent; the caller's layout adopts it. The texts are left empty here and
// filled by refresh().
QWidget *CheckoutSection::buildTotalBox()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("checkoutTotalBox"));
    box->setStyleSheet(QStringLiteral("#checkoutTotalBox { background: white; border: 1px solid %1;"
                                      " border-radius: 12px; }")
                               .arg(kCheckoutLine.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(8);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    m_discountChip = new QToolButton(box);
    m_discountChip->setObjectName(QStringLiteral("checkoutDiscountChip"));
    m_discountChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_discountChip->setCursor(Qt::PointingHandCursor);
    connect(m_discountChip, &QToolButton::clicked, this, [this] { openDiscount(); });
    left->addWidget(m_discountChip, 0, Qt::AlignLeft);
    m_remainder = checkoutLabel(QStringLiteral("checkoutRemainder"), QString(), box);
    left->addWidget(m_remainder, 0, Qt::AlignLeft);
    row->addLayout(left);
    row->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    m_subtotal
            = checkoutLabel(QStringLiteral("checkoutSubtotal"),
                            QStringLiteral("color: %1; font-size: 13px;").arg(kCheckoutGrey.name()),
                            box);
    // The strike comes from the font, as the style sheet of this label names just colour and size.
    QFont struck = m_subtotal->font();
    struck.setStrikeOut(true);
    m_subtotal->setFont(struck);
    m_subtotal->setAlignment(Qt::AlignRight);
    m_total = checkoutLabel(QStringLiteral("checkoutTotal"),
                            QStringLiteral("color: %1; font-size: 24pt; font-weight: 900;")
                                    .arg(AppColors::primary.name()),
                            box);
    m_total->setAlignment(Qt::AlignRight);
    right->addWidget(m_subtotal);
    right->addWidget(m_total);
    row->addLayout(right);
    return box;
}

// Builds one amount field and returns plain pointers to its widgets, which the given parent owns.
// `index` is 0 for cash, 1 for card and 2 for credit, and ties the fill button to the same
// position in m_fields and in fillAmount().
CheckoutSection::SplitField CheckoutSection::buildSplitField(
        const QString &label, const QString &icon, const QColor &color, int index, QWidget *parent)
{
    SplitField field;
    field.color = color;
    field.box = new QWidget(parent);
    field.box->setObjectName(QStringLiteral("checkoutSplitField%1").arg(index));
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *caption = new QLabel(label, field.box);
    caption->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(color.name()));
    column->addWidget(caption);
    field.edit = new QLineEdit(field.box);
    field.edit->setObjectName(QStringLiteral("checkoutSplitEdit%1").arg(index));
    field.edit->setPlaceholderText(QStringLiteral("0,00"));
    MoneyEntry::keepAmountShape(field.edit);
    field.edit->addAction(KitIcon::icon(icon, color, 16), QLineEdit::LeadingPosition);
    field.edit->setMinimumWidth(60);
    field.edit->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 5px 4px; font-size: 14px; font-weight: 600; color: %4; }"
                           " QLineEdit:focus { border: 2px solid %3; }")
                    .arg(AppColors::withOpacity(color, 0.04).name(QColor::HexArgb),
                         AppColors::withOpacity(color, 0.3).name(QColor::HexArgb),
                         color.name(),
                         AppColors::ink.name()));
    // textEdited fires for typing but not for setText() or clear(), so code that changes a field
    // has to refresh for itself, as fillField and clearSplit do. Typing also sends the new split
    // to the cart at once.
    connect(field.edit, &QLineEdit::textEdited, this, [this] {
        refresh();
        sendSplit();
    });
    auto *editRow = new QHBoxLayout;
    editRow->setSpacing(4);
    auto *prefix = new QLabel(QStringLiteral("₺"), field.box);
    prefix->setStyleSheet(
            QStringLiteral("color: %1; font-weight: 700; font-size: 14px;").arg(color.name()));
    editRow->addWidget(prefix);
    editRow->addWidget(field.edit, 1);
    column->addLayout(editRow);
    field.fill = new QToolButton(field.box);
    field.fill->setObjectName(QStringLiteral("checkoutSplitFill%1").arg(index));
    field.fill->setCursor(Qt::PointingHandCursor);
    field.fill->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                           " border-radius: 6px; padding: 2px 6px;"
                           " font-size: 11px; font-weight: 700; }")
                    .arg(color.name(), AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    // The fields stay level whether or not their fill buttons show.
    QSizePolicy keepRoom = field.fill->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    field.fill->setSizePolicy(keepRoom);
    connect(field.fill, &QToolButton::clicked, this, [this, index] { fillField(index); });
    column->addWidget(field.fill, 0, Qt::AlignRight);
    return field;
}

// Builds the split panel shown in karma mode. The positions in m_fields are fixed, since
// karmaCash, karmaCard and karmaDebt read them by number.
QFrame *CheckoutSection::buildKarmaSplit()
{
    m_splitBox = new QFrame;
    m_splitBox->setObjectName(QStringLiteral("checkoutSplitBox"));
    auto *column = new QVBoxLayout(m_splitBox);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = new QLabel(m_splitBox);
    icon->setPixmap(
            KitIcon::pixmap(QStringLiteral("change"), kCheckoutPurple, 18, devicePixelRatioF()));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Karma Ödeme Dağılımı"), m_splitBox);
    title->setStyleSheet(
            QStringLiteral("font-weight: 700; font-size: 13px; color: %1; border: none;")
                    .arg(AppColors::ink.name()));
    header->addWidget(title, 1);
    m_splitBadge = checkoutLabel(QStringLiteral("checkoutSplitBadge"),
                                 QStringLiteral("color: white; background: %1; border-radius: 8px;"
                                                " padding: 2px 8px; font-size: 11px;"
                                                " font-weight: 700;")
                                         .arg(AppColors::primary.name()),
                                 m_splitBox);
    m_splitBadge->setText(QStringLiteral("✓ Tamam"));
    header->addWidget(m_splitBadge);
    column->addLayout(header);
    m_summary = new KarmaPaymentSummaryBar(m_splitBox);
    column->addWidget(m_summary);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    m_fields[0] = buildSplitField(QStringLiteral("Alınan Nakit"),
                                  QStringLiteral("money"),
                                  AppColors::primary,
                                  0,
                                  m_splitBox);
    m_fields[1] = buildSplitField(
            QStringLiteral("Kart"), QStringLiteral("add_card"), kCheckoutBlue, 1, m_splitBox);
    m_fields[2] = buildSplitField(
            QStringLiteral("Vadeli"), QStringLiteral("wallet"), kCheckoutOrange, 2, m_splitBox);
    // Equal stretch shares the width evenly. When the credit field is hidden for want of a
    // customer, the other two take its place.
    for (const SplitField &field : m_fields)
        fields->addWidget(field.box, 1, Qt::AlignTop);
    column->addLayout(fields);
    m_hint = checkoutLabel(QStringLiteral("checkoutSplitHint"), QString(), m_splitBox);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    return m_splitBox;
}

// Builds the maintenance warning and two button rows in one column. refresh() shows one row at a
// time: the single payments normally, confirm and cancel in karma mode.
QWidget *CheckoutSection::buildPaymentButtons()
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_lockWarning = new QFrame(area);
    m_lockWarning->setObjectName(QStringLiteral("checkoutLockWarning"));
    m_lockWarning->setStyleSheet(
            QStringLiteral("#checkoutLockWarning { background: %1;"
                           " border: 1px solid %2; border-radius: 10px; }")
                    .arg(AppColors::withOpacity(AppColors::error, 0.08).name(QColor::HexArgb),
                         AppColors::withOpacity(AppColors::error, 0.3).name(QColor::HexArgb)));
    auto *warningRow = new QHBoxLayout(m_lockWarning);
    warningRow->setContentsMargins(10, 8, 10, 8);
    auto *lock = new QLabel(m_lockWarning);
    lock->setPixmap(
            KitIcon::pixmap(QStringLiteral("lock"), AppColors::error, 18, devicePixelRatioF()));
    warningRow->addWidget(lock, 0, Qt::AlignTop);
    auto *warning = new QLabel(
            QStringLiteral("Sistem Bakım Modunda: Satış ve ödeme kaydı geçici olarak durduruldu."),
            m_lockWarning);
    warning->setWordWrap(true);
    warning->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px; font-weight: 600; border: none;")
                    .arg(AppColors::error.name()));
    warningRow->addWidget(warning, 1);
    column->addWidget(m_lockWarning);

    m_singleRow = checkoutButtonRow(6, area);
    m_cash = addCheckoutPayButton(m_singleRow,
                                  QStringLiteral("checkoutCashButton"),
                                  QStringLiteral("NAKİT"),
                                  QStringLiteral("money"),
                                  AppColors::primary,
                                  false,
                                  [this] { openCashPayment(); });
    // Starts without a text because refresh() names it according to whether a terminal is set up.
    m_card = addCheckoutPayButton(m_singleRow,
                                  QStringLiteral("checkoutCardButton"),
                                  QString(),
                                  QStringLiteral("add_card"),
                                  kCheckoutBlue,
                                  false,
                                  [this] {
                                      // Checked again at the press, so the action matches the
                                      // present hardware setup: a payment with a terminal,
                                      // otherwise the way to the device settings.
                                      if (hasTerminal())
                                          handlePayment(QStringLiteral("card"));
                                      else
                                          openDeviceSettings();
                                  });
    m_credit = addCheckoutPayButton(m_singleRow,
                                    QStringLiteral("checkoutCreditButton"),
                                    QStringLiteral("VADELİ"),
                                    QStringLiteral("wallet"),
                                    kCheckoutOrange,
                                    false,
                                    [this] { handlePayment(QStringLiteral("debt")); });
    m_mix = addCheckoutPayButton(m_singleRow,
                                 QStringLiteral("checkoutMixButton"),
                                 QStringLiteral("MIX"),
                                 QStringLiteral("change"),
                                 kCheckoutPurple,
                                 true,
                                 [this] { enterKarma(); });
    column->addWidget(m_singleRow);

    m_karmaRow = checkoutButtonRow(8, area);
    m_karmaConfirm = addCheckoutPayButton(m_karmaRow,
                                          QStringLiteral("checkoutKarmaConfirm"),
                                          QStringLiteral("KARMA ÖNAYLA"),
                                          QStringLiteral("change"),
                                          AppColors::primary,
                                          false,
                                          [this] { handleKarmaSubmit(); });
    m_karmaCancel = addCheckoutPayButton(m_karmaRow,
                                         QStringLiteral("checkoutKarmaCancel"),
                                         QStringLiteral("İptal"),
                                         QStringLiteral("close"),
                                         AppColors::error,
                                         true,
                                         [this] { cancelKarma(); });
    column->addWidget(m_karmaRow);
    return area;
}

// Reacts to a layout change inside the content by having the parent layout ask for sizeHint()
// again. The event is passed on, since the content still has to lay itself out.
bool CheckoutSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QSize CheckoutSection::sizeHint() const
{
    // The whole content while there is room; the scroll area only takes over in a short window.
    const QSize content = m_content->sizeHint();
    return { content.width(), content.height() + 1 };
}

// Stores the inputs before refreshing, as the split sums and the locks are worked out from them.
// Typed split amounts are not touched, so a change of the total shows up as a new remainder.
void CheckoutSection::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    m_customerBar->setCustomer(inputs.customer);
    refresh();
}

// Needs no refresh, because nothing on display depends on the actions. An action left empty is
// allowed: callers test it first and skip the call.
void CheckoutSection::setActions(Actions actions)
{
    m_actions = std::move(actions);
}

double CheckoutSection::karmaCash() const
{
    return checkoutFieldAmount(m_fields[0].edit);
}

double CheckoutSection::karmaCard() const
{
    return checkoutFieldAmount(m_fields[1].edit);
}

// Credit needs somebody to owe it, so without a customer this is 0 whatever the hidden field
// holds. The text itself stays, and the amount counts again once a customer is set.
double CheckoutSection::karmaDebt() const
{
    return m_inputs.customer ? checkoutFieldAmount(m_fields[2].edit) : 0.0;
}

// Worked out afresh from the field texts at each call, so there is no stored result that could
// fall behind what the user typed.
MixedPaymentResult CheckoutSection::karmaResult() const
{
    return MixedPaymentCalculator::calculate(karmaCash(), karmaCard(), karmaDebt(), m_inputs.total);
}

// Any phase other than idle locks payments, not just the one in which maintenance is running.
bool CheckoutSection::maintenanceLocked() const
{
    return m_container.read(cutoffMaintenanceStateProvider)->state().phase
            != CutoffMaintenancePhase::idle;
}

bool CheckoutSection::hasTerminal() const
{
    return m_container.read(hardwareConfigProvider)->hasPosBridge();
}

// One rule for two uses: refresh() greys out buttons with it, and the payment handlers ask it
// again, since the state may have changed between drawing and press. A total of 0 counts as
// nothing to pay.
bool CheckoutSection::paymentsDisabled() const
{
    return m_inputs.submitting || m_inputs.total <= 0.0 || maintenanceLocked();
}

// What the given field would have to hold for the split to meet the total. Its own present amount
// is left out, because filling replaces the text. For a total of 100 with 30 cash and 20 card, the
// credit field gets 50 and the cash field 80.
double CheckoutSection::fillAmount(int field) const
{
    const double parts[3] = { karmaCash(), karmaCard(), karmaDebt() };
    // Counting in whole cents keeps sums of decimal amounts exact, where doubles would leave tiny
    // remainders.
    qint64 rest = SafeMoney::toCents(m_inputs.total);
    for (int i = 0; i < 3; ++i)
        if (i != field)
            rest -= SafeMoney::toCents(parts[i]);
    // If the other two already exceed the total, the rest would be negative; it is held at 0,
    // which also hides the fill button.
    return static_cast<double>(std::max<qint64>(0, rest)) / 100.0;
}

// Brings the whole section in line with the inputs, the cart, the hardware setup, the lock and the
// typed amounts. It changes nothing but widgets and can be called at any moment after
// construction, more than once in a row too.
void CheckoutSection::refresh()
{
    const bool disabled = paymentsDisabled();
    const bool karmaMode = m_inputs.paymentMethod == u"karma";
    const QString total = NumberFormatting::plainLira(m_inputs.total);
    // Discount and subtotal come straight from the cart state, whereas the total shown is the one
    // handed in with setInputs.
    const SalesFlowState &cart = m_container.read(salesFlowProvider)->state();

    const double discount = cart.discountAmount;
    // A discount needs something to be taken from. openDiscount makes the same check on the
    // subtotal.
    m_discountChip->setEnabled(cart.subtotal() > 0.0);
    const QColor chipInk = discount > 0.0 ? kCheckoutDarkGreen : kCheckoutGrey;
    m_discountChip->setText(discount > 0.0 ? QStringLiteral("İndirim: -")
                                            + NumberFormatting::plainLira(discount)
                                           : QStringLiteral("İndirim"));
    m_discountChip->setIcon(KitIcon::icon(QStringLiteral("price_tag"), chipInk, 16));
    checkoutRestyle(m_discountChip,
                    QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                   " border-radius: 8px; padding: 5px 10px; font-size: 12px;"
                                   " font-weight: 700; }")
                            .arg(chipInk.name(),
                                 discount > 0.0 ? AppColors::primaryContainer.name()
                                                : kCheckoutBackground.name()));
    m_subtotal->setVisible(discount > 0.0);
    m_subtotal->setText(NumberFormatting::plainLira(cart.subtotal()));
    m_total->setText(total);

    const MixedPaymentResult result = karmaResult();
    // The remainder appears once an amount has been entered, so a freshly opened split does not
    // start with a warning in red.
    m_remainder->setVisible(karmaMode && result.allocatedTotal() > 0.0);
    m_remainder->setText(QStringLiteral("Kalan: ") + NumberFormatting::plainLira(result.remaining));
    checkoutRestyle(m_remainder,
                    QStringLiteral("color: %1; font-size: 12px; font-weight: 700;")
                            .arg((result.isValid ? kCheckoutDarkGreen : AppColors::error).name()));
    m_splitBox->setVisible(karmaMode);
    // Outside karma mode the panel is hidden, and its contents are brought up to date when the
    // mode is entered.
    if (karmaMode)
        refreshSplit(result);

    m_lockWarning->setVisible(maintenanceLocked());
    m_singleRow->setVisible(!karmaMode);
    m_karmaRow->setVisible(karmaMode);

    m_cash->setSubtitle(total);
    m_cash->setEnabled(!disabled);
    // Without a terminal the button turns into a way to the settings. It then stays enabled even
    // while payments are off, because a press takes no money.
    if (hasTerminal()) {
        m_card->setText(QStringLiteral("KART"));
        m_card->setSubtitle(total);
        m_card->setColor(kCheckoutBlue);
        m_card->setEnabled(!disabled);
    } else {
        m_card->setText(QStringLiteral("POS YOK"));
        m_card->setSubtitle(QStringLiteral("Ayarlardan tanımla →"));
        m_card->setColor(kCheckoutGrey);
        m_card->setEnabled(true);
    }
    // The hint to select a customer appears just when the missing customer is what blocks the
    // button. If payments are off for another reason, the total stays.
    m_credit->setSubtitle(!disabled && !m_inputs.customer ? QStringLiteral("Müşteri Seçin")
                                                          : total);
    m_credit->setEnabled(!disabled && m_inputs.customer.has_value());
    m_mix->setEnabled(!disabled);

    // The letters mark the parts: N for cash, K for card and V for credit. The credit part is left
    // out without a customer, as its field is hidden then.
    QString parts = NumberFormatting::plainLira(karmaCash()) + QStringLiteral(" N + ")
            + NumberFormatting::plainLira(karmaCard()) + QStringLiteral(" K");
    if (m_inputs.customer)
        parts += QStringLiteral(" + ") + NumberFormatting::plainLira(karmaDebt())
                + QStringLiteral(" V");
    m_karmaConfirm->setSubtitle(parts);
    // Confirming needs a balanced split on top of the common conditions.
    m_karmaConfirm->setEnabled(!disabled && result.isValid);
    // Panel, warning and button rows may have been shown or hidden above, which changes the height
    // this section asks for.
    updateGeometry();
}

// Draws the split panel from a result that refresh() has already worked out, so badge, border,
// summary and hint agree with the confirm button.
void CheckoutSection::refreshSplit(const MixedPaymentResult &result)
{
    // Style sheet borders are whole pixels: the balanced border is drawn at 2.
    checkoutRestyle(m_splitBox,
                    QStringLiteral("#checkoutSplitBox { background: white; border: %1px solid %2;"
                                   " border-radius: 12px; }")
                            .arg(result.isValid ? QStringLiteral("2") : QStringLiteral("1"),
                                 result.isValid ? AppColors::withOpacity(AppColors::primary, 0.4)
                                                          .name(QColor::HexArgb)
                                                : kCheckoutLine.name()));
    m_splitBadge->setVisible(result.isValid);
    m_summary->setValues(
            KarmaSummaryValues::fromSplit(m_inputs.total, result, m_inputs.customer.has_value()));
    // Hidden under the same condition that makes karmaDebt() return 0, so no amount counts that
    // the user cannot see.
    m_fields[2].box->setVisible(m_inputs.customer.has_value());
    for (int i = 0; i < 3; ++i) {
        const double fill = fillAmount(i);
        // The fill button shows from a rest of two cents upwards; 0.01 itself is not enough.
        m_fields[i].fill->setVisible(fill > 0.01);
        m_fields[i].fill->setText(QStringLiteral("+") + NumberFormatting::plainLira(fill));
    }

    QString hint;
    QColor hintColor = AppColors::error;
    const double cash = karmaCash();
    const double card = karmaCard();
    const double debt = karmaDebt();
    // Change is reported first. Failing that, an invalid split explains itself once an amount
    // above 0 has been entered, so empty fields give no hint.
    if (result.change > 0.0) {
        hint = QStringLiteral("Para üstü: ") + NumberFormatting::plainLira(result.change);
        hintColor = AppColors::primary;
    } else if (!result.isValid && (cash > 0.0 || card > 0.0 || debt > 0.0)) {
        // Cash is left out of this sum: with a total of 100, card 80 and credit 30 make 110, and
        // adding or removing cash cannot mend that. The comparison is made in cents to avoid
        // rounding noise.
        hint = SafeMoney::toCents(card) + SafeMoney::toCents(debt)
                        > SafeMoney::toCents(m_inputs.total)
                ? QStringLiteral("Kart ve vadeli toplamı satış tutarını aşıyor")
                : NumberFormatting::plainLira(result.remaining) + QStringLiteral(" eksik");
    }
    // An empty hint hides the label, so the panel does not keep a blank line for it.
    m_hint->setVisible(!hint.isEmpty());
    m_hint->setText(hint);
    checkoutRestyle(m_hint,
                    QStringLiteral("color: %1; font-size: 12px; font-weight: 700; border: none;")
                            .arg(hintColor.name()));
}

// Replaces the field's text with the amount that completes the split. Setting the text in code
// does not emit textEdited, so the refresh and the report to the cart are made here.
void CheckoutSection::fillField(int field)
{
    m_fields[field].edit->setText(MoneyInput::entryText(fillAmount(field)));
    refresh();
    sendSplit();
}

// Passes the split on as cash, card, credit. It runs on each edit too, so the cart also receives
// amounts that do not add up yet; the check for a valid split comes at confirmation.
void CheckoutSection::sendSplit()
{
    if (m_actions.setMixedPayment)
        m_actions.setMixedPayment(karmaCash(), karmaCard(), karmaDebt());
}

// Empties the fields and redraws, but tells the cart nothing. Amounts reach the cart through
// sendSplit, after an edit, a fill or the confirmation.
void CheckoutSection::clearSplit()
{
    for (const SplitField &field : m_fields)
        field.edit->clear();
    refresh();
}

// Opens the discount dialog with the discount and subtotal as they are at this moment. The new
// amount goes straight to the cart and comes back to the display through the sales flow listener.
void CheckoutSection::openDiscount()
{
    const std::shared_ptr<SalesFlowNotifier> flow = m_container.read(salesFlowProvider);
    if (flow->state().subtotal() <= 0.0)
        return;
    // The dialog holds the cart by a weak pointer, so an open dialog does not keep it alive; if
    // the cart has gone by then, the entered amount is dropped.
    std::weak_ptr<SalesFlowNotifier> weak = flow;
    runDetached(DiscountDialog::show(
                        window(),
                        [weak](double amount) {
                            if (const auto cart = weak.lock())
                                cart->setDiscount(amount);
                        },
                        flow->state().discountAmount,
                        flow->state().subtotal()),
                QStringLiteral("CheckoutSection.discount"));
}

// Asks for the cash received before anything in the cart changes, so abandoning the dialog leaves
// the payment method and the amount as they were.
void CheckoutSection::openCashPayment()
{
    if (paymentsDisabled())
        return;
    const QPointer<CheckoutSection> self = this;
    // The callback needs the dialog that open() has yet to return, so both share a small box that
    // is filled afterwards. The box holds a guarded pointer rather than owning the dialog, so
    // dialog and callback do not keep each other alive.
    auto dialog = std::make_shared<QPointer<CashPaymentDialog>>();
    *dialog = CashPaymentDialog::open(window(), m_inputs.total, [self, dialog](double received) {
        // The dialog goes before the payment starts. Both pointers are tested because either
        // widget may have been destroyed while the user was typing, and without the section no
        // payment is made.
        if (*dialog)
            (*dialog)->dismiss();
        if (self)
            self->payCash(received);
    });
}

// Method and amount have to be in the cart before submit, which takes no arguments. What is passed
// on is the sum received, where handlePayment passes the total.
void CheckoutSection::payCash(double received)
{
    if (m_actions.setPaymentMethod)
        m_actions.setPaymentMethod(QStringLiteral("cash"));
    if (m_actions.setPaidAmount)
        m_actions.setPaidAmount(received);
    if (m_actions.submit)
        m_actions.submit();
}

// Serves the card button with "card" and the credit button with "debt". Both follow the same
// order: check, set the method, set the paid amount, submit.
void CheckoutSection::handlePayment(const QString &method)
{
    if (paymentsDisabled())
        return;
    const bool debt = method == u"debt";
    // A refused press leaves the cart as it was, its method included.
    if (debt && !m_inputs.customer) {
        checkoutNotice(QStringLiteral("Vadeli satış için müşteri seçilmesi zorunludur!"));
        return;
    }
    if (m_actions.setPaymentMethod)
        m_actions.setPaymentMethod(method);
    // A card payment settles the sale in full and a credit sale pays nothing now: for a total of
    // 250 the cart gets 250 or 0.
    if (m_actions.setPaidAmount)
        m_actions.setPaidAmount(debt ? 0.0 : m_inputs.total);
    if (m_actions.submit)
        m_actions.submit();
}

// Clears the fields first, so the split starts from nothing. The panel itself appears when the new
// method comes back through setInputs, as m_inputs is not changed here.
void CheckoutSection::enterKarma()
{
    if (paymentsDisabled())
        return;
    clearSplit();
    if (m_actions.setPaymentMethod)
        m_actions.setPaymentMethod(QStringLiteral("karma"));
}

// Falls back to cash, which brings the single buttons back. It does not ask paymentsDisabled(), so
// the user can leave the split while payments are locked.
void CheckoutSection::cancelKarma()
{
    clearSplit();
    if (m_actions.setPaymentMethod)
        m_actions.setPaymentMethod(QStringLiteral("cash"));
}

// Runs its checks from the most specific message to the general one and returns before the cart is
// touched if one fails.
void CheckoutSection::handleKarmaSubmit()
{
    if (paymentsDisabled())
        return;
    // Reads the field itself instead of karmaDebt(), which gives 0 without a customer and would
    // hide the case tested here: 40 typed as credit, then the customer removed.
    if (checkoutFieldAmount(m_fields[2].edit) > 0.0 && !m_inputs.customer) {
        checkoutNotice(QStringLiteral("Veresiye/Borç kaydı için müşteri seçilmesi zorunludur!"));
        return;
    }
    const MixedPaymentResult result = karmaResult();
    if (!result.isValid) {
        checkoutNotice(QStringLiteral("Toplam tutar eşleşmiyor. Kalan: ")
                       + NumberFormatting::plainLira(result.remaining));
        return;
    }
    // Sends the amounts once more right before submitting, so the cart holds the very split that
    // was just checked, whatever reached it before.
    sendSplit();
    if (m_actions.submit)
        m_actions.submit();
}

// Goes to the hardware page, where a terminal can be set up. Once the configuration changes, its
// listener redraws the card button.
void CheckoutSection::openDeviceSettings()
{
    m_container.read(routerProvider)->push(AppRoutes::hardware);
}

} // namespace korvane
