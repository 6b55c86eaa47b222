/*
 * Takes a payment from one customer: the form shows the balance, reads an amount, previews the
 * balance it would leave, and records the collection by cash or card. Each edit of the amount runs
 * updateForm, which hands the customer to the summary card, the debt to the amount field and the
 * resulting sum to the preview. A negative balance is debt throughout, so a payment is added to
 * it. Submitting validates, records, optionally queues a receipt, invalidates the customer views
 * and closes, in that order. The page may be destroyed while a submission waits, so the coroutine
 * checks for it after each wait.
 */
#include "presentation/pages/customers/collection_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "domain/printing/printing_models.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "platform/async/async.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/settings/settings_providers.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

namespace {

const QColor kCollectionCash = AppColors::primary;
const QColor kCollectionCard = AppColors::info;
// The largest size of the card; placeCard shrinks it to the room left inside the margins.
const QSize kCollectionCardSize { 620, 760 };
const int kCollectionCardMargin = 24;
// Milliseconds that queueReceipt waits for the print queue before the submission goes on without
// it.
const int kCollectionReceiptWaitMs = 3000;

// Only digits, points and commas reach the field; the check on submit reads the rest.
class CollectionAmountEdit final : public DecimalField
{
public:
    // The function given to the base returns its text unchanged, so it does no reformatting while
    // the user types; the text is judged by AmountInputField::refusal on submit.
    explicit CollectionAmountEdit(QWidget *parent)
        : DecimalField([](const QString &text) { return text; }, parent)
    {
        MoneyEntry::allowAmountCharacters(this);
        setPrefix(QStringLiteral("₺ "));
        setPlaceholderText(QStringLiteral("0,00"));
    }
};

QLabel *collectionHeading(const QString &text, QWidget *parent)
{
    return KitText::label(
            text, KitText::font(AppTextStyle::titleSmall, QFont::DemiBold), AppColors::ink, parent);
}

// A rounded box of `fill` with a border of `border`, for the form's cards.
void collectionBoxStyle(QWidget *box, const QColor &fill, const QColor &border)
{
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the fill and border would not appear.
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule selects by object name so that the labels inside the box do not inherit its border.
    // The name must therefore be set before this call. QColor::name() gives #rrggbb, so any alpha
    // in the colours is dropped.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; "
                                      "border-radius: 14px; }")
                               .arg(box->objectName(), fill.name(), border.name()));
}

// Linear mix per channel: t = 0 gives a and t = 1 gives b. With red 1.0 in a, 0.5 in b and t =
// 0.08, the result is 1.0 - 0.5 * 0.08 = 0.96. Alpha is not mixed; the result is opaque. Keep t
// within 0..1, as channels outside the range do not make a valid colour.
QColor collectionMix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

// --- CustomerSummaryCard

CustomerSummaryCard::CustomerSummaryCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerSummary"));
}

// Rebuilds the whole card on each call instead of updating labels, so pointers to its child
// widgets must not be kept across calls. CollectionPage::updateForm calls it on every change of
// the amount as well as for a new record.
void CustomerSummaryCard::setCustomer(const CustomerEntity &customer)
{
    // The old labels go first, then the old layout with its nested layouts. A widget accepts a new
    // layout only when it has none, so without the delete the QHBoxLayout below would not be
    // installed.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    delete layout();
    // Zero counts as no debt: the card then takes the primary colours and the "Alacak" label with
    // a zero amount.
    const bool debt = customer.balance < 0;
    const QColor tone = debt ? AppColors::error : AppColors::primary;
    setProperty("debt", debt);
    collectionBoxStyle(
            this, debt ? QColor(0xFE, 0xF2, 0xF2) : AppColors::primaryContainer, tone.lighter(170));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    const QString upper = TurkishNormalization::toTurkishUpperCase(customer.name);
    // The initial comes from the uppercased name; a question mark keeps the circle from being
    // blank when the name is empty.
    auto *badge = KitText::label(upper.isEmpty() ? QStringLiteral("?") : upper.left(1),
                                 KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                 AppColors::onPrimary,
                                 this);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(44, 44);
    // The radius is half of the fixed 44 pixel size, which makes the badge a circle; change both
    // together.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(tone.name()));
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = KitText::label(
            upper, KitText::font(AppTextStyle::titleMedium, QFont::DemiBold), AppColors::ink, this);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    if (!customer.phone.isEmpty()) {
        auto *phone = KitText::label(customer.phone, AppTextStyle::bodySmall, this);
        phone->setObjectName(QStringLiteral("phone"));
        KitText::setColor(phone, AppColors::muted);
        texts->addWidget(phone);
    }
    row->addLayout(texts, 1);
    auto *sums = new QVBoxLayout;
    sums->setSpacing(2);
    auto *label = KitText::label(debt ? QStringLiteral("Toplam Borç") : QStringLiteral("Alacak"),
                                 AppTextStyle::labelMedium,
                                 this);
    label->setObjectName(QStringLiteral("balanceLabel"));
    KitText::setColor(label, AppColors::muted);
    label->setAlignment(Qt::AlignRight);
    sums->addWidget(label);
    // The sign is left out of the number because the label and the colour already tell debt from
    // credit: a balance of -250 shows as 250 under "Toplam Borç".
    auto *amount = KitText::label(NumberFormatting::plainLira(std::abs(customer.balance)),
                                  KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                  tone,
                                  this);
    amount->setObjectName(QStringLiteral("balanceAmount"));
    amount->setAlignment(Qt::AlignRight);
    sums->addWidget(amount);
    row->addLayout(sums);
}

// --- AmountInputField

AmountInputField::AmountInputField(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("amountField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(collectionHeading(QStringLiteral("Tahsil Edilen Tutar"), this));
    m_input = new CollectionAmountEdit(this);
    m_input->setObjectName(QStringLiteral("amount"));
    m_input->setMinimumHeight(52);
    m_input->setFont(KitText::font(AppTextStyle::titleLarge, QFont::DemiBold));
    column->addWidget(m_input);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    m_error->setObjectName(QStringLiteral("amountError"));
    KitText::setColor(m_error, AppColors::error);
    m_error->hide();
    column->addWidget(m_error);
    m_takeAll = new QPushButton(this);
    m_takeAll->setObjectName(QStringLiteral("takeAll"));
    m_takeAll->setProperty("kind", QStringLiteral("outlined"));
    m_takeAll->setCursor(Qt::PointingHandCursor);
    m_takeAll->hide();
    // Reads m_debt at the moment of the click, so the latest value from setDebt is used. Setting
    // the text emits textChanged, and through it the page refreshes the preview just as it does
    // for typed input.
    connect(m_takeAll, &QPushButton::clicked, this, [this] {
        m_input->setText(MoneyInput::entryText(m_debt));
    });
    column->addWidget(m_takeAll, 0, Qt::AlignLeft);
}

// Expects the debt as a positive magnitude, not as the signed balance: for a balance of -250 the
// page passes true and 250. The button that fills in the whole debt is shown only when there is
// something to collect, and its text is left alone while it is hidden.
void AmountInputField::setDebt(bool hasDebt, double debt)
{
    m_debt = debt;
    const bool chip = hasDebt && debt > 0;
    m_takeAll->setVisible(chip);
    if (chip)
        m_takeAll->setText(QStringLiteral("Tamamını Al: ") + NumberFormatting::plainLira(debt));
}

// Returns the message to show, or nothing when the text is acceptable. The order matters: a blank
// field gets its own prompt, text that is no amount gets the reader's reason, and only then is the
// value looked at.
std::optional<QString> AmountInputField::refusal(const QString &text)
{
    const MoneyInput::Reading reading = MoneyInput::read(text);
    if (reading.isBlank())
        return QStringLiteral("Tutar giriniz");
    if (!reading.isAmount())
        return reading.refusal;
    // The kuruş value is dereferenced only after isAmount() has passed. An entry of "0" reads as
    // an amount but is refused here, since a collection must be above zero.
    if (*reading.kurus <= 0)
        return QStringLiteral("Geçerli bir pozitif tutar giriniz");
    return std::nullopt;
}

// Shows or clears the error as a side effect and returns true when the entry is acceptable. The
// page runs it on submit and not while typing, so an error stays visible until the next attempt.
bool AmountInputField::validate()
{
    const std::optional<QString> message = refusal(m_input->text());
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    KitForm::setInvalid(m_input, message.has_value());
    return !message;
}

// --- BalancePreviewCard

BalancePreviewCard::Look BalancePreviewCard::look(double a)
{
    // The sum comes from double arithmetic and may miss zero by a tiny fraction, so anything
    // closer than 0.01 reads as a closed balance. Beyond that the sign decides: -250 with 100 paid
    // leaves -150 and reads as remaining debt, while 300 paid gives 50 and reads as overpayment.
    QString line;
    if (std::abs(a) < 0.01)
        line = QStringLiteral("₺0.00 (Bakiye Kapanır)");
    else if (a >= 0)
        line = NumberFormatting::plainLira(a) + QStringLiteral(" Fazla Ödeme (Alacak)");
    else
        line = NumberFormatting::plainLira(std::abs(a)) + QStringLiteral(" Borç Kalır");
    // The second value colours the box and the icon and the third colours the text; they have
    // separate thresholds. For -150 both are false, for 50 both are true.
    return { line, a >= 0, a >= -0.009 };
}

BalancePreviewCard::BalancePreviewCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("balancePreview"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("previewIcon"));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = KitText::label(
            QStringLiteral("Tahsilat Sonrası Bakiye"), AppTextStyle::labelMedium, this);
    KitText::setColor(heading, AppColors::muted);
    texts->addWidget(heading);
    m_line = KitText::label(QString(),
                            KitText::font(AppTextStyle::titleMedium, QFont::DemiBold),
                            AppColors::ink,
                            this);
    m_line->setObjectName(QStringLiteral("previewLine"));
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
}

// Takes the signed balance after the payment, not the payment itself. Box, icon and text are all
// derived from one look() result, so they change together on each call.
void BalancePreviewCard::setBalanceAfter(double balanceAfter)
{
    const Look shown = look(balanceAfter);
    const QColor tone = shown.positive ? AppColors::primary : AppColors::error;
    setProperty("positive", shown.positive);
    collectionBoxStyle(this,
                       shown.positive ? AppColors::primaryContainer : QColor(0xFE, 0xF2, 0xF2),
                       tone.lighter(170));
    m_icon->setPixmap(KitIcon::pixmap(shown.positive ? QStringLiteral("check_circle")
                                                     : QStringLiteral("info"),
                                      tone,
                                      24,
                                      devicePixelRatioF()));
    m_line->setText(shown.line);
    m_line->setProperty("green", shown.lineGreen);
    KitText::setColor(m_line, shown.lineGreen ? AppColors::primary : AppColors::error);
}

// --- MethodToggle

MethodToggle::MethodToggle(const QString &label,
                           const QString &icon,
                           const QColor &color,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_color(color)
{
    setText(label);
    setObjectName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    // m_fill is the only link between the animation and the painting: it runs from 0 (unselected)
    // to 1 (selected), and paintEvent derives the background and text colours from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.toReal();
        update();
    });
}

// The button does not select itself when clicked; the owner calls this on both toggles so that
// exactly the chosen one is filled.
void MethodToggle::setSelected(bool selected)
{
    // The owner sets both toggles on every choice, so a repeated value must not restart the
    // animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starts from the current fill rather than from 0 or 1, so a choice reversed halfway runs back
    // from where it stands without a jump.
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    // A hidden toggle takes its final fill at once, so that it first appears already in the right
    // state instead of animating into it.
    if (isVisible())
        m_animation->start();
    else
        m_fill = selected ? 1.0 : 0.0;
    update();
}

void MethodToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An unselected toggle is not white but carries 8% of its colour; the fill then moves from
    // that tint to the full colour.
    const QColor light = collectionMix(Qt::white, m_color, 0.08);
    const QColor fill = collectionMix(light, m_color, m_fill);
    // The text and icon run opposite to the fill, from the colour to white, so they stay readable
    // on both ends.
    const QColor ink = collectionMix(m_color, Qt::white, m_fill);
    const qreal borderWidth = m_selected ? 2.0 : 1.0;
    const QColor border = m_selected ? m_color.darker(115) : AppColors::border;
    // A pen is drawn centred on its path, so the box is moved in by half the border width; a 2
    // pixel border needs 1 pixel on each side or its outer half would be cut off at the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(
            borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    const QFont font = KitText::font(AppTextStyle::titleSmall, QFont::DemiBold);
    p.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int iconSize = 22;
    const int total = iconSize + 8 + textWidth;
    // Centres the icon, the 8 pixel gap and the text as one group. In a toggle 200 wide with a
    // text of 40 the group is 22 + 8 + 40 = 70 and starts at x = 65.
    const int x = (width() - total) / 2;
    p.drawPixmap(QRect(x, (height() - iconSize) / 2, iconSize, iconSize),
                 KitIcon::pixmap(m_icon, ink, iconSize, devicePixelRatioF()));
    p.setPen(ink);
    // Two extra pixels of width keep the last glyph from being clipped when it reaches past its
    // measured advance.
    p.drawText(QRect(x + iconSize + 8, 0, textWidth + 2, height()), Qt::AlignVCenter, text());
}

// --- CollectionPrinterSettingsCard

CollectionPrinterSettingsCard::CollectionPrinterSettingsCard(Container &container,
                                                             bool print,
                                                             std::function<void(bool)> onChanged,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("printerSettings"));
    collectionBoxStyle(this, AppColors::surface, AppColors::border);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    row->addWidget(collectionHeading(QStringLiteral("Yazıcı Ayarları"), this), 1);
    m_switch = new KorvaneSwitch(this);
    m_switch->setObjectName(QStringLiteral("printSwitch"));
    // The starting state is set before the signal is connected, so building the card does not
    // report a change to the owner.
    m_switch->setChecked(print);
    connect(m_switch, &KorvaneSwitch::toggled, this, [this](bool on) {
        render();
        if (m_onChanged)
            m_onChanged(on);
    });
    row->addWidget(m_switch);
    column->addLayout(row);
    m_printer = KitText::label(QString(), AppTextStyle::bodySmall, this);
    m_printer->setObjectName(QStringLiteral("printerLine"));
    m_printer->setWordWrap(true);
    // QLabel has no click signal, so the card watches the label's events and handles the tap in
    // eventFilter.
    m_printer->installEventFilter(this);
    column->addWidget(m_printer);
    // A printer chosen or removed while the form is open redraws the line; the listener comes
    // after the widgets that render() writes to.
    m_container.listen(
            activePrinterDeviceProvider(PrintDocumentKind::receipt), this, [this] { render(); });
    render();
}

// Touches the switch alone; the icon and the owner's callback hang on its toggled signal.
void CollectionPrinterSettingsCard::setPrint(bool print)
{
    m_switch->setChecked(print);
}

// Draws the icon from the switch and the printer line from the active receipt printer, reading
// both afresh, so it can be called after either of them changes.
void CollectionPrinterSettingsCard::render()
{
    QPixmap icon = KitIcon::pixmap(QStringLiteral("print"),
                                   m_switch->isChecked() ? AppColors::ink : AppColors::muted,
                                   22,
                                   devicePixelRatioF());
    // Strikes the icon through when printing is off. The line is given in logical coordinates of
    // the 22 pixel icon, running from (2, 2) to (20, 20) at any device pixel ratio.
    if (!m_switch->isChecked()) {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::muted, 2));
        p.drawLine(QPointF(2, 2), QPointF(20, 20));
    }
    m_icon->setPixmap(icon);
    const auto device = m_container.read(activePrinterDeviceProvider(PrintDocumentKind::receipt));
    // The pointer refers to data held by device, so device must stay alive as long as printer is
    // used. It is null while the provider has no value yet as well as when no printer is set, and
    // both cases show the same prompt.
    const PrinterDeviceProfile *printer
            = device->hasValue() && device->value() ? &*device->value() : nullptr;
    // eventFilter reads this property to decide whether a tap on the line leads to the settings.
    m_printer->setProperty("missing", printer == nullptr);
    if (printer) {
        m_printer->setText(QStringLiteral("Yazıcı: ") + printer->name);
        KitText::setColor(m_printer, AppColors::muted);
        m_printer->setCursor(Qt::ArrowCursor);
    } else {
        m_printer->setText(QStringLiteral("Aktif yazıcı bulunamadı! Ayarlamak için dokunun."));
        KitText::setColor(m_printer, AppColors::error);
        m_printer->setCursor(Qt::PointingHandCursor);
    }
}

bool CollectionPrinterSettingsCard::eventFilter(QObject *watched, QEvent *event)
{
    // Acts only while the line shows the prompt; with a printer present the release goes on to the
    // label as usual.
    if (watched == m_printer && event->type() == QEvent::MouseButtonRelease
        && m_printer->property("missing").toBool()) {
        // Pushed and not replaced, so going back from the settings returns to this page.
        m_container.read(routerProvider)->push(AppRoutes::settings);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- CollectionPage

CollectionPage::CollectionPage(Container &container, QString customerId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_id(std::move(customerId))
{
    setObjectName(QStringLiteral("collectionPage"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("collectionCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen this one opens over, as it looks now, to be shown dimmed behind the card.
    if (QWidget *shown = QApplication::activeWindow())
        m_backdrop = shown->grab();
    m_container.listen(collectionCustomerDetailProvider(m_id), this, [this] { render(); });
    // The switch follows the stored setting once, when it first arrives.
    m_container.listen(settingsNotifierProvider, this, [this] {
        const auto settings = m_container.read(settingsNotifierProvider)->state();
        if (m_printLatched || !settings.hasValue())
            return;
        m_printLatched = true;
        m_printReceipt = settings.value().printReceipt;
        if (m_printer)
            m_printer->setPrint(m_printReceipt);
    });
    // The settings may have been loaded before this page was built, so they are also read
    // directly. The latch is shared with the listener: whichever comes first sets the switch, and
    // later changes of the settings do not undo what the user chose here.
    if (const auto settings = m_container.read(settingsNotifierProvider)->state();
        settings.hasValue()) {
        m_printLatched = true;
        m_printReceipt = settings.value().printReceipt;
    }
    render();
}

CollectionPage::~CollectionPage() = default;

void CollectionPage::render()
{
    const auto record = m_container.read(collectionCustomerDetailProvider(m_id));
    if (record->hasValue() && record->value()) {
        m_customer = record->value();
        if (!m_form)
            buildForm();
        updateForm();
        return;
    }
    if (m_form && m_customer)
        return; // the last customer stays while the record reloads
    if (record->hasError() && !record->hasValue())
        showStatus(QStringLiteral("Hata: ") + record->error().message, false);
    else if (!record->hasValue())
        showStatus(QString(), false);
    else
        showStatus(QStringLiteral("Müşteri bulunamadı."), true);
}

// An empty text stands for loading and draws the spinner instead of a message. The title is left
// out in that case unless a close button is asked for.
void CollectionPage::showStatus(const QString &text, bool withClose)
{
    delete m_form;
    m_form = nullptr;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("collectionStatus"));
    auto *column = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    if (withClose) {
        auto *close = new QToolButton(page);
        close->setObjectName(QStringLiteral("close"));
        close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::ink, 22));
        connect(close, &QToolButton::clicked, this, [this] { this->close(); });
        bar->addWidget(close);
    }
    if (!text.isEmpty() || withClose)
        bar->addWidget(KitText::label(QStringLiteral("Tahsilat"), AppTextStyle::titleLarge, page),
                       1);
    column->addLayout(bar);
    column->addStretch(1);
    if (text.isEmpty()) {
        column->addWidget(new CircularProgress(AppColors::primary, 28, page), 0, Qt::AlignCenter);
    } else {
        auto *message = KitText::label(text, AppTextStyle::bodyLarge, page);
        message->setObjectName(QStringLiteral("statusText"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        column->addWidget(message);
    }
    column->addStretch(1);
    m_form = page;
    m_card->layout()->addWidget(page);
    placeCard();
}

void CollectionPage::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("collectionForm"));
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(form);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::ink, 22));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    barRow->addWidget(close);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(KitText::label(QStringLiteral("Tahsilat Yap"),
                                     KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                     AppColors::ink,
                                     bar));
    m_subtitle = KitText::label(QString(), AppTextStyle::bodySmall, bar);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    KitText::setColor(m_subtitle, AppColors::muted);
    titles->addWidget(m_subtitle);
    barRow->addLayout(titles, 1);
    outer->addWidget(bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);

    m_summary = new CustomerSummaryCard(body);
    column->addWidget(m_summary);
    m_amount = new AmountInputField(body);
    // Typing and the button that fills in the whole debt both arrive here, so the preview has a
    // single way of being refreshed.
    connect(m_amount->input(), &QLineEdit::textChanged, this, [this] { updateForm(); });
    column->addWidget(m_amount);
    m_preview = new BalancePreviewCard(body);
    column->addWidget(m_preview);

    column->addWidget(collectionHeading(QStringLiteral("Tahsilat Yöntemi"), body));
    auto *methods = new QHBoxLayout;
    methods->setSpacing(12);
    m_cash = new MethodToggle(
            QStringLiteral("Nakit"), QStringLiteral("money"), kCollectionCash, body);
    m_cardMethod = new MethodToggle(
            QStringLiteral("Kart"), QStringLiteral("add_card"), kCollectionCard, body);
    connect(m_cash, &MethodToggle::clicked, this, [this] { setMethod(QStringLiteral("cash")); });
    connect(m_cardMethod, &MethodToggle::clicked, this, [this] {
        setMethod(QStringLiteral("card"));
    });
    methods->addWidget(m_cash, 1);
    methods->addWidget(m_cardMethod, 1);
    column->addLayout(methods);

    column->addWidget(collectionHeading(QStringLiteral("Açıklama (Opsiyonel)"), body));
    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setPlaceholderText(QStringLiteral("İşlem açıklaması..."));
    // Room for two lines of the note's font plus 24 pixels for the frame and padding; longer notes
    // scroll.
    m_note->setFixedHeight(QFontMetrics(m_note->font()).lineSpacing() * 2 + 24);
    column->addWidget(m_note);

    // The card starts from the current m_printReceipt, which may already hold the stored setting,
    // and writes the user's changes back to it; submit() reads that field.
    m_printer = new CollectionPrinterSettingsCard(
            m_container, m_printReceipt, [this](bool on) { m_printReceipt = on; }, body);
    column->addWidget(m_printer);

    m_save = new QPushButton(QStringLiteral("Tahsilatı Kaydet"), body);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setIcon(KitIcon::icon(QStringLiteral("check"), AppColors::onPrimary, 20));
    m_save->setFixedHeight(58);
    // The button gets a layout of its own so that the spinner sits inside it at the left, while
    // the button keeps painting its text.
    auto *spin = new QHBoxLayout(m_save);
    spin->setContentsMargins(16, 0, 0, 0);
    m_progress = new CircularProgress(AppColors::onPrimary, 18, m_save);
    m_progress->hide();
    spin->addWidget(m_progress, 0, Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_save);
    column->addStretch(1);

    outer->addWidget(KitScrollArea::vertical(body, AppColors::pageBackground, form), 1);

    delete m_form;
    m_form = form;
    m_card->layout()->addWidget(form);
    // Needs both toggles to exist, as it writes to each; it marks the method held in m_method on
    // the new form.
    setMethod(m_method);
    placeCard();
}

// Brings all the parts that depend on the customer or the amount up to date. It does nothing until
// there is both a customer and a built form, and may be run any number of times.
void CollectionPage::updateForm()
{
    if (!m_customer || !m_summary)
        return;
    const CustomerEntity &customer = *m_customer;
    m_subtitle->setText(TurkishNormalization::toTurkishUpperCase(customer.name));
    m_summary->setCustomer(customer);
    const bool hasDebt = customer.balance < 0;
    // The balance is negated because setDebt wants a positive sum: -250 becomes a debt of 250, and
    // a credit becomes no debt at all.
    m_amount->setDebt(hasDebt, hasDebt ? -customer.balance : 0.0);
    const double amount = enteredAmount();
    m_preview->setVisible(amount > 0);
    // A payment moves the balance upwards: -250 with 100 entered previews as -150. The card is
    // updated even while hidden, so it is correct when the first positive amount reveals it.
    m_preview->setBalanceAfter(customer.balance + amount);
}

double CollectionPage::enteredAmount() const
{
    return m_amount ? MoneyInput::liraOrZero(m_amount->input()->text()) : 0.0;
}

// The same string picks the toggle and is later passed to the controller and the receipt, so
// "cash" and "card" must match in the click handlers and here.
void CollectionPage::setMethod(const QString &method)
{
    m_method = method;
    m_cash->setSelected(method == u"cash");
    m_cardMethod->setSelected(method == u"card");
}

// Locks the save button and swaps its check icon for the spinner, or puts them back. m_submitting
// is set even without a button, since submit() relies on it to refuse a second run.
void CollectionPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    if (!m_save)
        return;
    // Once recorded the button stays off: the screen is leaving and a second press would record
    // the collection again.
    m_save->setEnabled(!submitting && !m_recorded);
    m_save->setIcon(submitting ? QIcon()
                               : KitIcon::icon(QStringLiteral("check"), AppColors::onPrimary, 20));
    m_progress->setVisible(submitting);
}

// Goes back to the page below when there is one; when the page was reached with nothing beneath
// it, the customer list opens instead. The router may destroy this page as a result, so callers
// must check before touching members afterwards.
void CollectionPage::close()
{
    auto router = m_container.read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(AppRoutes::customers);
}

QCoro::Task<> CollectionPage::submit()
{
    // The guards against a second run come first, and validate() comes last because it changes the
    // error shown in the field.
    if (m_submitting || m_recorded || !m_amount || !m_amount->validate())
        co_return;
    setSubmitting(true);
    // The coroutine can outlive the page and the container. These pointers turn null when their
    // object is destroyed, and must be checked after each co_await before any member is used.
    const QPointer<CollectionPage> self(this);
    const QPointer<Container> box(&m_container);
    // Everything that describes the payment is copied before the first wait, so edits made in the
    // form meanwhile change neither what is recorded nor what the receipt says.
    const QString id = m_id;
    const QString method = m_method;
    const QString trimmed = m_note->toPlainText().trimmed();
    const std::optional<QString> note = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    const double amount = enteredAmount();
    const auto controller = m_container.read(collectionCustomersControllerProvider);
    try {
        co_await controller->submitCollection(id, method, note.value_or(QString()), amount);
    } catch (...) {
        const QString message = exceptionMessage(std::current_exception());
        if (self) {
            // A refused permission gets its own dialog; the general error message is shown only
            // when that dialog reports that it did not take the exception.
            if (!PermissionDeniedDialog::openFor(self, std::current_exception()))
                AppNotificationHost::show({ .text = QStringLiteral("Hata: ") + message,
                                            .backgroundColor = AppColors::error });
            // Only the failure path opens the button again, as m_recorded is still false here and
            // the user may retry.
            self->setSubmitting(false);
        }
        co_return;
    }
    // Recorded. Nothing from here on may make the collection look failed, or the form would invite
    // a retry that records it twice; what goes wrong is logged.
    if (!self || !box)
        co_return;
    // Set before the next wait, so that no press during the printing or closing can start another
    // recording.
    m_recorded = true;
    if (m_printReceipt)
        co_await queueReceipt(amount, method, note);
    if (!self || !box)
        co_return;
    // Runs after the receipt is dealt with and catches its own failure, so a problem in refreshing
    // the views still lets the page close and the success message appear.
    try {
        invalidateViews();
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Tahsilat sonrası yenileme hatası: ")
                        + exceptionMessage(std::current_exception());
    }
    // Checked again on its own, because closing is also allowed to destroy the page; the message
    // after it uses no member.
    if (self) {
        try {
            close();
        } catch (...) {
            qCWarning(lcUi).noquote() << QStringLiteral("Tahsilat ekranı kapatılamadı: ")
                            + exceptionMessage(std::current_exception());
        }
    }
    AppNotificationHost::show({ .text = QStringLiteral("Tahsilat başarıyla kaydedildi."),
                                .backgroundColor = AppColors::primary });
    // Reached when the page is still alive after closing. It hides the spinner, but the button
    // remains disabled because m_recorded is set.
    if (self)
        self->setSubmitting(false);
}

// The method and note are taken by value, since a coroutine that suspends needs its own copies.
// Failures end in the log, and the caller continues as if the receipt had been queued.
QCoro::Task<>
CollectionPage::queueReceipt(double amount, QString method, std::optional<QString> note)
{
    // A slow or failing print queue never holds the screen nor fails the collection.
    try {
        auto state = m_container.read(settingsNotifierProvider)->state();
        // Without settings there is one attempt to load them again; if they are still not
        // available at once, the receipt is skipped without a message.
        if (!state.hasValue()) {
            m_container.invalidate(settingsNotifierProvider);
            state = m_container.read(settingsNotifierProvider)->state();
        }
        if (!state.hasValue())
            co_return;
        // The refreshed list already holds the balance after this collection; a customer outside
        // its loaded pages gets the screen's record with the amount added.
        std::optional<CustomerEntity> printed;
        const auto listed = m_container.read(collectionCustomersControllerProvider)->state();
        if (listed.hasValue()) {
            for (const CustomerEntity &c : listed.value())
                if (c.id == m_id)
                    printed = c;
        }
        // The fallback carries only the fields set here; the others keep their defaults. The
        // payment is added by hand, since the page's record predates it: -250 and a payment of 100
        // print as -150.
        if (!printed) {
            CustomerEntity copy;
            copy.id = m_customer->id;
            copy.name = m_customer->name;
            copy.email = m_customer->email;
            copy.phone = m_customer->phone;
            copy.createdAt = m_customer->createdAt;
            copy.balance = m_customer->balance + amount;
            printed = copy;
        }
        // An empty result means the time ran out, which is logged and otherwise ignored. Nothing
        // after this wait touches a member, so the page may be gone by then; keep it that way or
        // add a check.
        const auto queued = co_await withTimeout(
                m_container.read(printingApplicationServiceProvider)
                        ->queueCollectionReceipt(
                                *printed, method, note.value_or(QString()), state.value(), amount),
                kCollectionReceiptWaitMs);
        if (!queued)
            qCDebug(lcUi).noquote() << QStringLiteral("Fiş yazdırma kuyruğa alınırken hata: ")
                            + QStringLiteral("zaman aşımı");
    } catch (...) {
        qCDebug(lcUi).noquote() << QStringLiteral("Fiş yazdırma kuyruğa alınırken hata: ")
                        + exceptionMessage(std::current_exception());
    }
}

// Drops the cached data that a new payment makes stale: this customer's own views by id, then the
// customer lists of the different screens, the totals and the dashboard. A provider that shows
// balances or collections has to be added here, or it may keep showing the old sum.
void CollectionPage::invalidateViews()
{
    Container &c = m_container;
    c.invalidate(customerDetailProvider(m_id));
    c.invalidate(customerBalanceDetailsProvider(m_id));
    c.invalidate(customerTransactionsProvider(m_id));
    c.invalidate(customerInstallmentsProvider(m_id));
    c.invalidate(customerInstallmentPlansProvider(m_id));
    c.invalidate(customersControllerProvider);
    c.invalidate(collectionCustomersControllerProvider);
    c.invalidate(salesCustomersControllerProvider);
    c.invalidate(ordersCustomersControllerProvider);
    c.invalidate(customerBalanceSummaryProvider);
    c.invalidate(customerLookupMapProvider);
    c.invalidate(dashboardProvider);
}

// Sets the geometry and the background for both forms of the page: a centred rounded card, or the
// full area with square corners. It runs on each resize and whenever the card gets new content.
void CollectionPage::placeCard()
{
    if (isCard()) {
        const QRect room = rect().adjusted(kCollectionCardMargin,
                                           kCollectionCardMargin,
                                           -kCollectionCardMargin,
                                           -kCollectionCardMargin);
        // In a page of 1000 x 700 the room is 952 x 652, so the card becomes 620 x 652 and starts
        // at x = 24 + (952 - 620) / 2 = 190, y = 24.
        const QSize size = kCollectionCardSize.boundedTo(room.size());
        m_card->setGeometry(QRect(QPoint(room.x() + (room.width() - size.width()) / 2,
                                         room.y() + (room.height() - size.height()) / 2),
                                  size));
        m_card->setStyleSheet(QStringLiteral("#collectionCard { background: %1; border-radius: "
                                             "20px; }")
                                      .arg(AppColors::pageBackground.name()));
    } else {
        m_card->setGeometry(rect());
        m_card->setStyleSheet(QStringLiteral("#collectionCard { background: %1; }")
                                      .arg(AppColors::pageBackground.name()));
    }
    // The dimmed area around the card belongs to the page and not to the card, so the page itself
    // has to be repainted.
    update();
}

void CollectionPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

// Draws the surroundings of the card only; in the full-size form the card covers the whole page
// and there is nothing to paint.
void CollectionPage::paintEvent(QPaintEvent *)
{
    if (!isCard())
        return;
    QPainter p(this);
    p.fillRect(rect(), AppColors::pageBackground);
    // The picture is of the whole window, so it is shifted back by the page's place in it: for a
    // page at (200, 50) it is drawn from (-200, -50), and its contents line up with where they
    // were.
    if (!m_backdrop.isNull())
        p.drawPixmap(-mapTo(window(), QPoint()), m_backdrop);
    // Black at 45% over the picture; 255 * 0.45 is cut down to an alpha of 114.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * 0.45)));
}

void CollectionPage::mousePressEvent(QMouseEvent *event)
{
    // A press on the dimmed area leaves the page as the close button does. In the full-size form
    // there is no outside, so the press is passed on.
    if (isCard() && !m_card->geometry().contains(event->position().toPoint())) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace korvane
