/*
 * Shows the wizard's payment page and turns presses into changes of the wizard state. The
 * constructor builds the widgets once, and refresh() then fills them from the state: at the end of
 * construction, after each changed signal and when the hardware configuration changes. The
 * handlers write to the state and leave the widgets alone, so what is on screen follows from
 * refresh(). The method tiles are laid out in two stages: arrangeGrid() picks tiles and columns
 * from the page width, and sizeTiles() derives their height from the grid's own width.
 */
#include "presentation/pages/orders/order_wizard_payment_step.h"

#include "domain/hardware/hardware_config.h"
#include "domain/services/detached_task.h"
#include "domain/utils/money_input.h"
#include "platform/container/container.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_submission.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/money_field.h"
#include "providers/hardware/hardware_providers.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

const QColor kPaymentStepGreen { 0x16, 0xA3, 0x4A };
const QColor kPaymentStepBlue { 0x25, 0x63, 0xEB };
const QColor kPaymentStepOrange { 0xEA, 0x58, 0x0C };
const QColor kPaymentStepPurple { 0x7C, 0x3A, 0xED };
const QColor kPaymentStepRed { 0xDC, 0x26, 0x26 };
const QColor kPaymentStepInk { 0x0F, 0x17, 0x2A };
const QColor kPaymentStepMuted { 0x64, 0x74, 0x8B };
const QColor kPaymentStepBorder { 0xE2, 0xE8, 0xF0 };

// The method key is what the state stores as its payment method, and icon is a name for KitIcon.
// Both point to string literals, so nothing here is owned.
struct PaymentStepMethod
{
    const char *method;
    const char *icon;
    QColor color;
};

// The table copies the colours, so they have to be defined above it. Its order is the order of the
// tiles on screen, and its first entry is the fallback of paymentStepMethod().
const PaymentStepMethod kPaymentStepMethods[] = {
    { "cash", "money", kPaymentStepGreen },
    { "card", "credit_card", kPaymentStepBlue },
    { "debt", "schedule", kPaymentStepOrange },
    { "karma", "change", kPaymentStepPurple },
};

// Returns a reference into the static table, which stays valid for the whole run. An unknown key
// yields the cash entry, so callers need no null check.
const PaymentStepMethod &paymentStepMethod(const QString &method)
{
    for (const PaymentStepMethod &entry : kPaymentStepMethods) {
        if (method == QLatin1String(entry.method))
            return entry;
    }
    return kPaymentStepMethods[0];
}

QString paymentStepMoney(double amount)
{
    // QString::number ignores the system locale: 1234.5 becomes ₺1234.50, with a point and no
    // thousands separator.
    return QStringLiteral("₺") + QString::number(amount, 'f', 2);
}

QLabel *paymentStepText(const QString &text, int pixelSize, int weight, const QColor &color,
                        QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain declarations without a selector, ending in a semicolon. Callers rely on that when they
    // append a background and padding to styleSheet(), as the item count and the karma badge do.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                                 .arg(color.name())
                                 .arg(pixelSize)
                                 .arg(weight));
    return label;
}

QToolButton *paymentStepIconButton(const QString &icon, const QColor &color, const QString &tip,
                                   const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(KitIcon::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    // lighter(185) multiplies the colour's HSV value by 1.85 and lowers the saturation where that
    // passes the maximum, giving a lighter shade of the same hue. refresh() repeats this rule for
    // the discount button, so a change here belongs there too.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                         " border-radius: 10px; }")
                                  .arg(color.lighter(185).name()));
    return button;
}

QToolButton *paymentStepCopyButton(const QString &sign, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(sign);
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
            "QToolButton { background: white; color: #15803D; border: 1px solid #BBF7D0;"
            " border-radius: 8px; font-size: 16px; font-weight: 700; }"
            "QToolButton:disabled { color: #CBD5E1; border-color: #E2E8F0; }"));
    return button;
}

} // namespace

// --- print choice --------------------------------------------------------------------------

OrderWizardPrintChoice::OrderWizardPrintChoice(const QString &icon, const QString &label,
                                               QWidget *parent)
    : QFrame(parent)
    , m_icon(icon)
    , m_label(label)
{
    setObjectName(QStringLiteral("orderWizardPrintChoice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("printChoiceToggle"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFixedSize(34, 34);
    m_toggle->setIconSize(QSize(20, 20));
    row->addWidget(m_toggle);
    auto *caption = paymentStepText(label, 13, 700, kPaymentStepInk, this);
    caption->setMinimumWidth(0);
    row->addWidget(caption, 1);
    m_minus = paymentStepCopyButton(QStringLiteral("−"), QStringLiteral("printChoiceMinus"), this);
    m_copies = paymentStepText(QString(), 14, 700, kPaymentStepInk, this);
    m_copies->setObjectName(QStringLiteral("printChoiceCopies"));
    m_copies->setAlignment(Qt::AlignCenter);
    m_copies->setMinimumWidth(20);
    m_plus = paymentStepCopyButton(QStringLiteral("+"), QStringLiteral("printChoicePlus"), this);
    row->addWidget(m_minus);
    row->addWidget(m_copies);
    row->addWidget(m_plus);
    // The buttons only report. The tile changes its look when its owner answers with setChoice().
    connect(m_toggle, &QToolButton::clicked, this, &OrderWizardPrintChoice::toggled);
    connect(m_minus, &QToolButton::clicked, this, &OrderWizardPrintChoice::decremented);
    connect(m_plus, &QToolButton::clicked, this, &OrderWizardPrintChoice::incremented);
    // A starting look only. The page renames its tiles afterwards, and the style rule written here
    // names the old object name, so a rename needs another setChoice(), which the page's refresh()
    // brings.
    setChoice(true, 1);
}

// Changes the display and emits none of the tile's signals, so refresh() can call it without
// sending the values back to the state.
void OrderWizardPrintChoice::setChoice(bool on, int copies)
{
    m_on = on;
    const QColor accent = on ? kPaymentStepGreen : kPaymentStepMuted;
    m_toggle->setIcon(KitIcon::icon(m_icon, on ? Qt::white : kPaymentStepMuted, 20));
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                           " border-radius: 9px; }")
                                    .arg(on ? accent.name() : QStringLiteral("#F1F5F9")));
    m_toggle->setToolTip(m_label + QStringLiteral(" yazdırmayı ")
                         + (on ? QStringLiteral("kapat") : QStringLiteral("aç")));
    // By its current name: the step names its two tiles after construction.
    setStyleSheet(QStringLiteral("#%3 { background: %1; border: 1px solid %2;"
                                 " border-radius: 12px; }")
                          .arg(on ? QStringLiteral("#F0FDF4") : QStringLiteral("white"),
                               on ? QStringLiteral("#86EFAC") : kPaymentStepBorder.name(),
                               objectName()));
    m_copies->setText(QString::number(copies));
    // Minus stops at one copy, so decremented cannot ask for zero; printing nothing is the
    // toggle's job. Plus has no upper limit here.
    m_minus->setEnabled(copies > 1);
    m_minus->setVisible(on);
    m_copies->setVisible(on);
    m_plus->setVisible(on);
}

// --- payment step --------------------------------------------------------------------------

OrderWizardPaymentStep::OrderWizardPaymentStep(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("orderWizardPaymentStep"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("orderWizardPaymentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so with the horizontal bar off the long texts wrap
    // and the page scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // The build functions return widgets without a parent. Adding them to this layout, which
    // already sits on content, gives them one.
    column->addWidget(buildSummary());

    m_alreadyPaidBox = new QFrame(content);
    m_alreadyPaidBox->setObjectName(QStringLiteral("orderWizardAlreadyPaid"));
    auto *paidRow = new QHBoxLayout(m_alreadyPaidBox);
    paidRow->setContentsMargins(12, 10, 12, 10);
    m_alreadyPaidIcon = new QLabel(m_alreadyPaidBox);
    paidRow->addWidget(m_alreadyPaidIcon, 0, Qt::AlignTop);
    m_alreadyPaid = paymentStepText(QString(), 13, 600, kPaymentStepInk, m_alreadyPaidBox);
    m_alreadyPaid->setWordWrap(true);
    paidRow->addWidget(m_alreadyPaid, 1);
    column->addWidget(m_alreadyPaidBox);

    column->addWidget(paymentStepText(QStringLiteral("Ödeme Yöntemi Seçin"), 15, 700,
                                      kPaymentStepInk, content));
    column->addWidget(buildGrid());
    m_tendered = new QPushButton(content);
    m_tendered->setObjectName(QStringLiteral("orderWizardTenderedChip"));
    m_tendered->setCursor(Qt::PointingHandCursor);
    m_tendered->setStyleSheet(QStringLiteral(
            "QPushButton { background: #DCFCE7; color: #15803D; border: 1px solid #86EFAC;"
            " border-radius: 16px; padding: 6px 14px; font-weight: 700; }"));
    // The chip opens the same dialog as the cash tile, so a received amount can be corrected
    // without choosing the method again.
    connect(m_tendered, &QPushButton::clicked, this, [this] {
        runDetached(showCashPaymentDialog(), QStringLiteral("OrderWizardPaymentStep.cash"));
    });
    column->addWidget(m_tendered, 0, Qt::AlignLeft);
    column->addWidget(buildKarma());
    column->addWidget(buildPrints());
    column->addStretch(1);
    // content was created without a parent; the scroll area becomes its owner here.
    scroll->setWidget(content);

    connect(&m_state, &OrderCreationDialogState::changed, this, &OrderWizardPaymentStep::refresh);
    // The configuration decides the wording of the card tile, so a terminal added or removed while
    // the page is open has to reach refresh().
    m_state.container().listen(hardwareConfigProvider, this, [this] { refresh(); });
    // The signals above report later changes only, so the first fill is done by hand. It has to
    // stay last, because refresh() uses widgets from every build function.
    refresh();
}

// With a customer the result is cash, card, debt, karma; without one it is cash, card, karma,
// since a debt needs somebody to owe it.
QStringList OrderWizardPaymentStep::methodsFor(bool hasCustomer)
{
    QStringList methods;
    for (const PaymentStepMethod &entry : kPaymentStepMethods) {
        if (hasCustomer || entry.method != QLatin1String("debt"))
            methods << QString::fromLatin1(entry.method);
    }
    return methods;
}

// A terminal changes only the card's wording. Any key other than the first three gets the label of
// the mixed payment.
QString OrderWizardPaymentStep::methodLabel(const QString &method, bool terminal)
{
    if (method == QLatin1String("cash"))
        return QStringLiteral("Nakit");
    if (method == QLatin1String("card"))
        return terminal ? QStringLiteral("Kart (POS)") : QStringLiteral("Kredi Kartı");
    if (method == QLatin1String("debt"))
        return QStringLiteral("Vadeli");
    return QStringLiteral("Miks");
}

// 200 tendered for 150 due gives 50. 100 tendered for 150 gives 0, so a short payment never shows
// as negative change.
double OrderWizardPaymentStep::changeOf(double tendered, double due)
{
    return tendered > due ? tendered - due : 0.0;
}

// For 200 tendered and 150 due the text reads "Alınan: ₺200.00  •  Para Üstü: ₺50.00 (Değiştir)".
QString OrderWizardPaymentStep::tenderedText(double tendered, double due)
{
    return QStringLiteral("Alınan: ") + paymentStepMoney(tendered)
            + QStringLiteral("  •  Para Üstü: ") + paymentStepMoney(changeOf(tendered, due))
            + QStringLiteral(" (Değiştir)");
}

QString OrderWizardPaymentStep::remainderFillText(double total, double otherParts)
{
    // With a total of 100 and other parts of 70, the text stands for 30. With other parts of 120
    // nothing is left, and the empty text clears the field instead of entering a negative amount.
    const double left = total - otherParts;
    return left > 0 ? MoneyInput::entryText(left) : QString();
}

QString OrderWizardPaymentStep::alreadyPaidText(double collected, double net)
{
    // An empty result tells refresh() to hide the whole box.
    if (collected <= 0)
        return {};
    // The tolerance of 0.01 absorbs rounding: 99.995 collected on 100 counts as fully paid, while
    // 60 on 100 reports 40 still to pay. refresh() picks the icon and colour with the same test,
    // so the two have to change together.
    if (collected >= net - 0.01)
        return QStringLiteral("Bu sipariş için daha önce ") + paymentStepMoney(collected)
                + QStringLiteral(" tahsil edilmiştir. (Tamamı Ödenmiş)");
    return QStringLiteral("Önceden Tahsil Edilen: ") + paymentStepMoney(collected)
            + QStringLiteral(" • Kalan Ödenecek: ") + paymentStepMoney(std::max(0.0, net - collected));
}

QWidget *OrderWizardPaymentStep::buildSummary()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("orderWizardPaymentSummary"));
    card->setStyleSheet(QStringLiteral("#orderWizardPaymentSummary { background: white;"
                                       " border: 1px solid #E2E8F0; border-radius: 14px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("receipt"), kPaymentStepGreen, 24,
                                    devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: #DCFCE7; border-radius: 10px;"));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *info = new QVBoxLayout;
    info->setSpacing(4);
    m_customer = paymentStepText(QString(), 15, 700, kPaymentStepInk, card);
    m_customer->setObjectName(QStringLiteral("orderWizardPaymentCustomer"));
    info->addWidget(m_customer);
    m_items = paymentStepText(QString(), 11, 700, QColor(0x15, 0x80, 0x3D), card);
    m_items->setObjectName(QStringLiteral("orderWizardPaymentItems"));
    m_items->setStyleSheet(m_items->styleSheet()
                           + QStringLiteral(" background: #F0FDF4; border-radius: 8px;"
                                            " padding: 2px 8px;"));
    info->addWidget(m_items, 0, Qt::AlignLeft);
    m_delivery = paymentStepText(QString(), 12, 500, kPaymentStepMuted, card);
    m_delivery->setObjectName(QStringLiteral("orderWizardPaymentDelivery"));
    info->addWidget(m_delivery);
    row->addLayout(info, 1);

    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    m_gross = paymentStepText(QString(), 12, 500, kPaymentStepMuted, card);
    m_gross->setObjectName(QStringLiteral("orderWizardPaymentGross"));
    // The strike-out goes on the font because the label's style sheet sets only colour, size and
    // weight. refresh() shows this label only when there is a discount to compare with.
    QFont struck = m_gross->font();
    struck.setStrikeOut(true);
    m_gross->setFont(struck);
    amounts->addWidget(m_gross, 0, Qt::AlignRight);
    amounts->addWidget(paymentStepText(QStringLiteral("Ödenecek Tutar"), 11, 600,
                                       kPaymentStepMuted, card),
                       0, Qt::AlignRight);
    m_total = paymentStepText(QString(), 24, 800, kPaymentStepGreen, card);
    m_total->setObjectName(QStringLiteral("orderWizardPaymentTotal"));
    amounts->addWidget(m_total, 0, Qt::AlignRight);
    row->addLayout(amounts);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    m_discount = paymentStepIconButton(QStringLiteral("price_tag"), kPaymentStepMuted,
                                       QStringLiteral("İskonto / İndirim Düzenle"),
                                       QStringLiteral("orderWizardPaymentDiscount"), card);
    // A click handler cannot await, so the coroutine is handed to runDetached().
    connect(m_discount, &QToolButton::clicked, this, [this] {
        runDetached(editDiscount(), QStringLiteral("OrderWizardPaymentStep.discount"));
    });
    m_editCart = paymentStepIconButton(QStringLiteral("pencil"), kPaymentStepMuted,
                                       QStringLiteral("Sepeti Düzenle"),
                                       QStringLiteral("orderWizardPaymentEditCart"), card);
    connect(m_editCart, &QToolButton::clicked, this, [this] { m_state.setCurrentStep(2); });
    buttons->addWidget(m_discount);
    buttons->addWidget(m_editCart);
    row->addLayout(buttons);
    return card;
}

QWidget *OrderWizardPaymentStep::buildGrid()
{
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("orderWizardMethodGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(10);
    m_grid->installEventFilter(this);
    // A tile is made for each method, whether or not it can be offered now. None is placed in the
    // layout here; arrangeGrid() does that and hides the ones that do not apply.
    for (const PaymentStepMethod &entry : kPaymentStepMethods) {
        const QString method = QString::fromLatin1(entry.method);
        auto *tile = new QPushButton(m_grid);
        tile->setObjectName(QStringLiteral("orderWizardMethod_") + method);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setIconSize(QSize(22, 22));
        tile->setMinimumHeight(52);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The key is captured by value, as the loop's local string is gone by the time the tile is
        // pressed.
        connect(tile, &QPushButton::clicked, this, [this, method] { chooseMethod(method); });
        m_tiles.insert(method, tile);
    }
    return m_grid;
}

QFrame *OrderWizardPaymentStep::buildKarma()
{
    m_karma = new QFrame;
    m_karma->setObjectName(QStringLiteral("orderWizardKarmaPanel"));
    auto *column = new QVBoxLayout(m_karma);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(m_karma);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("change"), kPaymentStepPurple, 20,
                                    devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(paymentStepText(QStringLiteral("Karma Ödeme Tutarları"), 14, 700,
                                      kPaymentStepInk, m_karma));
    header->addStretch(1);
    m_karmaBadge = paymentStepText(QStringLiteral("✓ Tutar Eşleşti"), 11, 700, Qt::white, m_karma);
    m_karmaBadge->setObjectName(QStringLiteral("orderWizardKarmaBadge"));
    m_karmaBadge->setStyleSheet(m_karmaBadge->styleSheet()
                                + QStringLiteral(" background: #16A34A; border-radius: 8px;"
                                                 " padding: 2px 8px;"));
    header->addWidget(m_karmaBadge);
    column->addLayout(header);
    m_summary = new KarmaPaymentSummaryBar(m_karma);
    column->addWidget(m_summary);

    struct Row
    {
        const char *label;
        const char *icon;
        QColor color;
    };
    // The order has to match the values of Part, because the index is cast to Part below.
    // refresh() and fillRemainder() use the same order of cash, card, debt for their arrays.
    const Row rows[] = {
        { "Alınan Nakit", "money", kPaymentStepGreen },
        { "Kredi Kartı", "credit_card", kPaymentStepBlue },
        { "Veresiye / Cari", "people", kPaymentStepRed },
    };
    for (int i = 0; i < 3; ++i) {
        const Part part = Part(i);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        m_fieldIcons[i] = new QLabel(m_karma);
        line->addWidget(m_fieldIcons[i]);
        // Read as UTF-8 because the labels hold Turkish letters; the icon names and method keys
        // are plain ASCII.
        m_fieldLabels[i] = new QLabel(QString::fromUtf8(rows[i].label), m_karma);
        line->addWidget(m_fieldLabels[i], 1);
        auto *field = new MoneyField(m_karma);
        field->setObjectName(QStringLiteral("orderWizardSplit%1").arg(i));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFixedWidth(170);
        field->setProperty("partColor", rows[i].color);
        field->setStyleSheet(QStringLiteral(
                "QLineEdit { background: white; border: 1px solid #CBD5E1; border-radius: 8px;"
                " padding: 6px 6px; font-size: 14px; font-weight: 600; color: #0F172A; }"
                "QLineEdit:focus { border: 2px solid %1; }"
                "QLineEdit:disabled { background: #F8FAFC; color: #94A3B8; }")
                                     .arg(rows[i].color.name()));
        // The line edit creates and owns this action; the pointer is kept so that refresh() can
        // hide it along with disabling the field.
        m_fills[i] = field->addAction(KitIcon::icon(QStringLiteral("arrow_down"), rows[i].color, 18),
                                      QLineEdit::TrailingPosition);
        m_fills[i]->setToolTip(QStringLiteral("Kalan tutarı doldur"));
        connect(m_fills[i], &QAction::triggered, this, [this, part] { fillRemainder(part); });
        // textEdited, not textChanged: the setText() calls in refresh() must not be written back
        // to the state as if the user had typed them.
        connect(field, &QLineEdit::textEdited, this,
                [this, part](const QString &text) { setPart(part, text); });
        m_fields[i] = field;
        line->addWidget(field);
        column->addLayout(line);
    }
    return m_karma;
}

QWidget *OrderWizardPaymentStep::buildPrints()
{
    auto *area = new QWidget;
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_receipt = new OrderWizardPrintChoice(QStringLiteral("receipt"), QStringLiteral("Fiş Yazdır"),
                                           area);
    // Renamed after construction so that each tile's style rule and any lookup by name can tell
    // the two apart.
    m_receipt->setObjectName(QStringLiteral("orderWizardReceiptChoice"));
    m_label = new OrderWizardPrintChoice(QStringLiteral("label"), QStringLiteral("Sipariş Etiketi"),
                                         area);
    m_label->setObjectName(QStringLiteral("orderWizardLabelChoice"));
    row->addWidget(m_receipt, 1);
    row->addWidget(m_label, 1);
    OrderCreationDialogState *state = &m_state;
    connect(m_receipt, &OrderWizardPrintChoice::toggled, this,
            [state] { state->setPrintReceipt(!state->_printReceipt()); });
    // The new count is worked out from the state, not from the number on the tile, so the state
    // stays the only source.
    connect(m_receipt, &OrderWizardPrintChoice::decremented, this,
            [state] { state->setReceiptCopies(state->_receiptCopies() - 1); });
    connect(m_receipt, &OrderWizardPrintChoice::incremented, this,
            [state] { state->setReceiptCopies(state->_receiptCopies() + 1); });
    // The label choice is remembered for the next wizard after every change.
    connect(m_label, &OrderWizardPrintChoice::toggled, this, [state] {
        // Set before saving: the save call takes no arguments, so the new value has to be in the
        // state by then. The two copy handlers below keep the same order.
        state->setPrintLabel(!state->_printLabel());
        state->_saveLabelPrinterSettings();
    });
    connect(m_label, &OrderWizardPrintChoice::decremented, this, [state] {
        state->setLabelCopies(state->_labelCopies() - 1);
        state->_saveLabelPrinterSettings();
    });
    connect(m_label, &OrderWizardPrintChoice::incremented, this, [state] {
        state->setLabelCopies(state->_labelCopies() + 1);
        state->_saveLabelPrinterSettings();
    });
    return area;
}

void OrderWizardPaymentStep::chooseMethod(const QString &method)
{
    // The method is set before the dialog opens, so cash stays chosen even if the dialog is closed
    // without an amount. Pressing the cash tile again opens the dialog again.
    m_state.setPaymentMethod(method);
    if (method == QLatin1String("cash"))
        runDetached(showCashPaymentDialog(), QStringLiteral("OrderWizardPaymentStep.cash"));
}

QCoro::Task<> OrderWizardPaymentStep::showCashPaymentDialog()
{
    // The dialog's callback can run after the wizard is gone, so it holds a guarded pointer
    // instead of the reference.
    const QPointer<OrderCreationDialogState> state = &m_state;
    // The callback needs the dialog, but the pointer exists only once open() has returned. The
    // shared holder is captured empty and filled afterwards, and the QPointer inside it turns null
    // if the dialog is deleted first.
    auto dialog = std::make_shared<QPointer<CashPaymentDialog>>();
    // What the cash covers: for an edited order only what is still open on it.
    *dialog = CashPaymentDialog::open(window(), OrderWizardSubmission::amountDue(m_state),
                                      [state, dialog](double received) {
                                          // The dialog is dismissed before the state is checked,
                                          // so it closes even when the wizard has already gone.
                                          if (*dialog)
                                              (*dialog)->dismiss();
                                          if (!state || !state->isOpen())
                                              return;
                                          // The method is set together with the amount, so the two
                                          // agree even if another method was chosen in the
                                          // meantime.
                                          state->setPaymentMethod(QStringLiteral("cash"));
                                          // Stored as entry text, the form refresh() parses again
                                          // for the chip.
                                          state->setCashReceivedController(
                                                  MoneyInput::entryText(received));
                                      });
    // Makes this function a coroutine. It finishes once the dialog is open and does not wait for
    // an answer, which arrives through the callback.
    co_return;
}

void OrderWizardPaymentStep::fillRemainder(Part part)
{
    const double parts[3] = { m_state._karmaCash(), m_state._karmaCard(), m_state._karmaDebt() };
    double others = 0.0;
    for (int i = 0; i < 3; ++i)
        others += i == part ? 0.0 : parts[i];
    setPart(part, remainderFillText(m_state._totalAmount(), others));
}

QCoro::Task<> OrderWizardPaymentStep::editDiscount()
{
    const QPointer<OrderCreationDialogState> state = &m_state;
    // Nothing of the page is used after this wait, so the page may be destroyed while the dialog
    // is open. The callback checks the guarded pointer and isOpen() before it writes.
    co_await DiscountDialog::show(
            window(),
            [state](double discount) {
                if (state && state->isOpen())
                    state->setDiscount(discount);
            },
            m_state._discount(), m_state._subtotalAmount());
}

void OrderWizardPaymentStep::setPart(Part part, const QString &text)
{
    // The text goes to the state just as typed. refresh() then finds the same text in the field
    // and leaves it alone.
    switch (part) {
    case CashPart:
        m_state.setKarmaCashController(text);
        break;
    case CardPart:
        m_state.setKarmaCardController(text);
        break;
    case DebtPart:
        m_state.setKarmaDebtController(text);
        break;
    }
}

QPushButton *OrderWizardPaymentStep::methodTile(const QString &method) const
{
    // Answers for offered tiles only: "debt" gives null while no customer is chosen, although its
    // tile exists. An unknown key gives null as well.
    return m_shownMethods.contains(method) ? m_tiles.value(method) : nullptr;
}

void OrderWizardPaymentStep::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The page width decides the number of columns, so each resize has to check the arrangement
    // again.
    arrangeGrid();
}

void OrderWizardPaymentStep::arrangeGrid()
{
    const QStringList methods = methodsFor(m_state._selectedCustomer().has_value());
    // A wide page puts all offered methods in one row. A narrow page uses two columns, so cash,
    // card and karma land at row 0 column 0, row 0 column 1 and row 1 column 0.
    const int columns = width() >= kOneRowFrom ? int(methods.size()) : 2;
    // refresh() gets here after every state change, so the tiles are taken out and placed again
    // only when the offer or the column count differs.
    if (methods != m_shownMethods || columns != m_columns) {
        m_shownMethods = methods;
        m_columns = columns;
        // Every tile leaves its old cell first, offered or not, so that none keeps a stale
        // position and a dropped method disappears.
        for (QPushButton *tile : std::as_const(m_tiles)) {
            m_gridLayout->removeWidget(tile);
            tile->hide();
        }
        // A grid layout keeps a column's stretch after its widgets leave. Without the zeros, going
        // from four columns to two would leave two empty columns taking half the width.
        for (int c = 0; c < 4; ++c)
            m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
        for (int i = 0; i < methods.size(); ++i) {
            QPushButton *tile = m_tiles.value(methods[i]);
            m_gridLayout->addWidget(tile, i / columns, i % columns);
            tile->show();
        }
    }
    // Runs even when nothing was rearranged, since the width may have changed within the same
    // column count.
    sizeTiles();
}

void OrderWizardPaymentStep::sizeTiles()
{
    // Two columns: tiles 3.6 times as wide as high.
    const int columns = std::max(1, m_columns);
    const int tileWidth = (m_grid->width() - m_gridLayout->spacing() * (columns - 1)) / columns;
    // With a grid 370 wide, spacing 10 and two columns, a tile is (370 - 10) / 2 = 180 wide and
    // 180 / 3.6 = 50 high. Adding 0.5 rounds to the nearest pixel, 40 is the lower limit, and
    // one-row layouts use a fixed 56.
    const int height = columns == 2 ? std::max(40, int(tileWidth / 3.6 + 0.5)) : 56;
    // New heights can resize the grid and bring control back here, but the result depends on the
    // width alone, so a second pass sets the same height and it settles.
    for (QPushButton *tile : std::as_const(m_tiles))
        tile->setFixedHeight(height);
}

bool OrderWizardPaymentStep::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own width is known only once its layout has placed it.
    if (watched == m_grid && event->type() == QEvent::Resize)
        sizeTiles();
    // The event is only observed and still reaches the grid.
    return QWidget::eventFilter(watched, event);
}

void OrderWizardPaymentStep::refresh()
{
    // Read through a const reference: setting something on the state here could emit changed and
    // start refresh() again from within itself.
    const OrderCreationDialogState &state = m_state;
    const std::optional<CustomerEntity> &customer = state._selectedCustomer();
    const double gross = state._subtotalAmount();
    const double net = state._totalAmount();

    m_customer->setText(customer ? customer->name : QStringLiteral("Genel Müşteri"));
    // Two different counts: the number of cart lines, then the sum of their quantities.
    m_items->setText(QString::number(state._cart().size()) + QStringLiteral(" çeşit • ")
                     + OrderCreationDialogState::_formatQuantity(state.cartQuantityTotal())
                     + QStringLiteral(" birim"));
    m_delivery->setText(QStringLiteral("Teslimat: ")
                        + state._deliveryDate().toString(QStringLiteral("dd.MM.yyyy")));
    m_gross->setVisible(state._discount() > 0);
    m_gross->setText(paymentStepMoney(gross));
    m_total->setText(paymentStepMoney(net));
    const QColor discountColor = state._discount() > 0 ? kPaymentStepGreen : kPaymentStepMuted;
    m_discount->setIcon(KitIcon::icon(QStringLiteral("price_tag"), discountColor, 20));
    m_discount->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                             " border-radius: 10px; }")
                                      .arg(discountColor.lighter(185).name()));

    // Only an edited order can show earlier payments; for a new order the text stays empty and the
    // box hidden.
    const QString paidText = state.isEditMode() ? alreadyPaidText(state._alreadyPaid(), net)
                                                : QString();
    m_alreadyPaidBox->setVisible(!paidText.isEmpty());
    if (!paidText.isEmpty()) {
        // The same test as in alreadyPaidText(), so a green check goes with the fully paid
        // sentence and a blue info icon with the remaining amount.
        const bool whole = state._alreadyPaid() >= net - 0.01;
        const QColor color = whole ? kPaymentStepGreen : kPaymentStepBlue;
        m_alreadyPaid->setText(paidText);
        m_alreadyPaidIcon->setPixmap(KitIcon::pixmap(whole ? QStringLiteral("check_circle")
                                                           : QStringLiteral("info"),
                                                     color, 20, devicePixelRatioF()));
        // The rule names the box by its id, so the border and background do not spread to the
        // labels inside, which are frames too.
        m_alreadyPaidBox->setStyleSheet(
                QStringLiteral("#orderWizardAlreadyPaid { background: %1; border: 1px solid %2;"
                               " border-radius: 10px; }")
                        .arg(color.lighter(190).name(), color.lighter(150).name()));
    }

    const bool terminal = state.container().read(hardwareConfigProvider)->hasPosBridge();
    const QString &chosen = state._paymentMethod();
    // Hidden tiles are styled as well, so a method that becomes available already looks right when
    // arrangeGrid() shows it.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const PaymentStepMethod &entry = paymentStepMethod(it.key());
        const bool selected = it.key() == chosen;
        QPushButton *tile = it.value();
        tile->setText(QStringLiteral(" ") + methodLabel(it.key(), terminal));
        tile->setIcon(KitIcon::icon(selected ? QStringLiteral("check_circle")
                                             : QString::fromLatin1(entry.icon),
                                    selected ? entry.color : kPaymentStepMuted, 22));
        tile->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border: %2px solid %3;"
                               " border-radius: 12px; color: %4; font-size: 14px;"
                               " font-weight: %5; padding: 0 8px; }")
                        .arg(selected ? entry.color.lighter(190).name() : QStringLiteral("white"))
                        .arg(selected ? 2 : 1)
                        .arg(selected ? entry.color.name() : kPaymentStepBorder.name())
                        .arg(selected ? entry.color.name() : kPaymentStepInk.name())
                        .arg(selected ? 700 : 500));
    }
    // A customer chosen or cleared changes the offered methods without any resize, so the grid is
    // checked here too.
    arrangeGrid();

    // The same amount the cash dialog was opened with, so the change on the chip agrees with the
    // one worked out for the dialog's sum.
    const double due = OrderWizardSubmission::amountDue(state);
    const double tendered = MoneyInput::liraOrZero(state._cashReceivedController());
    // Another method only hides the chip; the received amount stays in the state and shows again
    // when cash is chosen.
    m_tendered->setVisible(chosen == QLatin1String("cash") && tendered > 0);
    m_tendered->setText(tenderedText(tendered, due));

    const bool karma = chosen == QLatin1String("karma");
    m_karma->setVisible(karma);
    // Evaluated even while the panel is hidden, so its badge, border and summary are current the
    // moment karma is chosen.
    const MixedPaymentResult split = state._karmaResult();
    const bool valid = split.isValid;
    m_karma->setStyleSheet(QStringLiteral("#orderWizardKarmaPanel { background: #FAF5FF;"
                                          " border: %1px solid %2; border-radius: 14px; }")
                                   .arg(valid ? 2 : 1)
                                   .arg(valid ? kPaymentStepGreen.name() : QStringLiteral("#CBD5E1")));
    m_karmaBadge->setVisible(valid);
    m_summary->setValues(KarmaSummaryValues::fromSplit(net, split, customer.has_value()));
    const QString texts[3] = { state._karmaCashController(), state._karmaCardController(),
                               state._karmaDebtController() };
    const QColor colors[3] = { kPaymentStepGreen, kPaymentStepBlue, kPaymentStepRed };
    for (int i = 0; i < 3; ++i) {
        // Without a customer the debt part is locked and its fill button hidden, in line with
        // methodsFor(), which drops the debt tile in that case.
        const bool enabled = i != DebtPart || customer.has_value();
        // setText() moves the cursor to the end, so it is called only when the text differs.
        // Otherwise each keystroke in the middle of an amount would throw the cursor out of place.
        if (m_fields[i]->text() != texts[i])
            m_fields[i]->setText(texts[i]);
        m_fields[i]->setEnabled(enabled);
        m_fills[i]->setVisible(enabled);
        const QColor color = enabled ? colors[i] : QColor(0x94, 0xA3, 0xB8);
        const char *icons[3] = { "money", "credit_card", "people" };
        m_fieldIcons[i]->setPixmap(KitIcon::pixmap(QString::fromLatin1(icons[i]), color, 18,
                                                   devicePixelRatioF()));
        m_fieldLabels[i]->setStyleSheet(
                QStringLiteral("color: %1; font-size: 13px; font-weight: 600;")
                        .arg(enabled ? kPaymentStepInk.name() : color.name()));
    }

    // Also gives the tiles their first style under their final object names, since this runs after
    // buildPrints() has renamed them.
    m_receipt->setChoice(state._printReceipt(), state._receiptCopies());
    m_label->setChoice(state._printLabel(), state._labelCopies());
}

} // namespace korvane
