#include "presentation/widgets/cash_payment_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/utils/decimal_input.h"
#include "domain/utils/number_formatting.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr double kCashNotes[] = { 5, 10, 20, 50, 100, 200, 500 };
// A received amount this far below the amount due still counts as the full amount.
constexpr double kCashShortfallTolerance = 0.001;

// On the chips' strip, one sheet for all of them.
QString cashChipStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                          "border-radius: 10px; padding: 6px 4px; font-weight: 600; } "
                          "QPushButton:checked { background: %4; color: %5; border-color: %5; }")
            .arg(AppColors::surface.name(),
                 AppColors::ink.name(),
                 AppColors::border.name(),
                 AppColors::primaryContainer.name(),
                 AppColors::primary.name());
}

// The received box's three looks (no input, enough, too little) in one sheet, chosen by its
// "receivedState": a change of the amount then restyles the box alone, where a new sheet would be
// parsed and would repolish every label in it. The thin border is padded to the thick one's width,
// so the box keeps its size.
QString receivedBoxStyle()
{
    const auto look = [](const char *state, const QColor &border, int width) {
        return QStringLiteral("#cashReceivedBox[receivedState=\"%1\"] { background: %2; border: "
                              "%3px solid %4; border-radius: 14px; padding: %5px; } ")
                .arg(QLatin1String(state), AppColors::pageBackground.name())
                .arg(width)
                .arg(border.name(QColor::HexArgb))
                .arg(2 - width);
    };
    return look("empty", AppColors::border, 1)
            + look("enough", AppColors::withOpacity(AppColors::primary, 0.5), 2)
            + look("short", AppColors::withOpacity(AppColors::error, 0.5), 2);
}

QPushButton *cashButton(const QString &text, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
            filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                    "border-radius: 12px; font-weight: 700; font-size: 15px; "
                                    "padding: 4px; min-height: 52px; max-height: 52px; } "
                                    "QPushButton:disabled { background: %2; color: white; }")
                             .arg(AppColors::primary.name(), AppColors::hint.name())
                   : QStringLiteral("QPushButton { background: white; color: %1; border: 2px "
                                    "solid %1; border-radius: 12px; font-weight: 700; "
                                    "padding: 2px; min-height: 48px; max-height: 48px; }")
                             .arg(AppColors::primary.name()));
    return button;
}

} // namespace

CashPaymentDialog::CashPaymentDialog(double amountDue, SubmitAction onSubmit, QWidget *parent)
    : QWidget(parent)
    , m_amountDue(amountDue)
    , m_onSubmit(std::move(onSubmit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("cashHeader"));
    header->setStyleSheet(QStringLiteral("#cashHeader { background: %1; border-top-left-radius: "
                                         "18px; border-top-right-radius: 18px; }")
                                  .arg(AppColors::primaryContainer.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 14, 10, 14);
    headerRow->setSpacing(12);
    auto *icon = new QLabel(header);
    icon->setPixmap(
            KitIcon::pixmap(QStringLiteral("money"), AppColors::primary, 28, devicePixelRatioF()));
    headerRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(KitText::label(QStringLiteral("Nakit Ödeme"),
                                     KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                     AppColors::ink,
                                     header));
    titles->addWidget(KitText::label(QStringLiteral("Tahsil edilecek: ")
                                             + NumberFormatting::plainLira(m_amountDue),
                                     AppTextStyle::bodyMedium,
                                     header));
    headerRow->addLayout(titles, 1);
    m_close = KitIcon::closeButton(
            header, AppColors::ink, QStringLiteral("cashClose"), QStringLiteral("Kapat"));
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(12);
    column->addLayout(body);

    m_receivedBox = new QFrame(this);
    m_receivedBox->setObjectName(QStringLiteral("cashReceivedBox"));
    m_receivedBox->setStyleSheet(receivedBoxStyle());
    auto *boxColumn = new QVBoxLayout(m_receivedBox);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(4);
    auto *receivedRow = new QHBoxLayout;
    receivedRow->addWidget(
            KitText::label(QStringLiteral("Alınan"), AppTextStyle::bodyLarge, m_receivedBox));
    receivedRow->addStretch(1);
    m_received = KitText::label(QString(),
                                KitText::font(AppTextStyle::headlineMedium, QFont::Bold),
                                AppColors::ink,
                                m_receivedBox);
    m_received->setObjectName(QStringLiteral("cashReceived"));
    receivedRow->addWidget(m_received);
    boxColumn->addLayout(receivedRow);
    m_changeRow = new QWidget(m_receivedBox);
    auto *changeRow = new QHBoxLayout(m_changeRow);
    changeRow->setContentsMargins(0, 0, 0, 0);
    changeRow->setSpacing(4);
    changeRow->addStretch(1);
    m_changeArrow = new QLabel(m_changeRow);
    changeRow->addWidget(m_changeArrow);
    m_change = KitText::label(QString(),
                              KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                              AppColors::primary,
                              m_changeRow);
    m_change->setObjectName(QStringLiteral("cashChange"));
    changeRow->addWidget(m_change);
    // The line keeps its room while hidden, so the dialog does not grow under the cashier's
    // finger with the first key.
    QSizePolicy keepRoom = m_changeRow->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_changeRow->setSizePolicy(keepRoom);
    boxColumn->addWidget(m_changeRow);
    body->addWidget(m_receivedBox);

    m_changeColor = new QVariantAnimation(this);
    connect(m_changeColor, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setChangeColor(value.value<QColor>());
    });

    const QList<double> options = quickCashOptions(m_amountDue);
    if (!options.isEmpty()) {
        // The row takes its sheet before the strip of chips goes in: a sheet set on it after
        // would match every chip against the sheets again.
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("cashChips"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                             "{ background: transparent; }"));
        auto *strip = new QWidget;
        strip->setStyleSheet(cashChipStyle());
        auto *chips = new QHBoxLayout(strip);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(6);
        for (double option : options) {
            const QString text = quickCashText(option);
            auto *chip = new QPushButton(QStringLiteral("₺") + text, strip);
            chip->setCheckable(true);
            chip->setFocusPolicy(Qt::NoFocus);
            // The chips share the row; wider than the dialog, the row scrolls.
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(chip, &QPushButton::clicked, this, [this, text] {
                m_keypad->setInput(text);
                refresh();
            });
            chips->addWidget(chip);
            m_chips.append(chip);
        }
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        // Chips wider than the dialog scroll sideways; the scroll bar then gets a strip of its
        // own under them instead of covering their lower half.
        const auto fit = [scroll, strip] {
            QScrollBar *bar = scroll->horizontalScrollBar();
            const int barRoom = bar->maximum() > bar->minimum() ? bar->sizeHint().height() : 0;
            scroll->setFixedHeight(strip->sizeHint().height() + 2 + barRoom);
        };
        connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll, fit);
        fit();
        body->addWidget(scroll);
        m_chipRow = scroll;
    }

    m_keypad = new Keypad(QLatin1Char('.'), this);
    connect(m_keypad, &Keypad::inputChanged, this, [this] { refresh(); });
    body->addWidget(m_keypad);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_exact = cashButton(
            QStringLiteral("Tam Tutar\n") + NumberFormatting::plainLira(m_amountDue), false, this);
    m_complete = cashButton(QStringLiteral("Tamamla"), true, this);
    m_complete->setIcon(KitIcon::icon(QStringLiteral("check"), Qt::white, 20));
    buttons->addWidget(m_exact, 1);
    buttons->addWidget(m_complete, 1);
    body->addLayout(buttons);

    m_exactTimer = new QTimer(this);
    m_exactTimer->setSingleShot(true);
    m_exactTimer->setInterval(kExactDelayMs);
    // Closing the dialog within the delay deletes the timer with it, so nothing is submitted.
    connect(m_exactTimer, &QTimer::timeout, this, [this] { submit(); });
    connect(m_exact, &QPushButton::clicked, this, [this] { submitExact(); });
    connect(m_complete, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_close, &QToolButton::clicked, this, [this] { dismiss(); });

    m_changeShown = AppColors::primary;
    refresh();
}

QList<double> CashPaymentDialog::quickCashOptions(double amountDue)
{
    QList<double> options;
    if (!(amountDue > 0) || !std::isfinite(amountDue))
        return options;
    for (double note : kCashNotes) {
        double rounded = std::ceil(amountDue / note) * note;
        if (std::abs(rounded - amountDue) < 0.01)
            rounded += note;
        if (!options.contains(rounded))
            options.append(rounded);
    }
    std::sort(options.begin(), options.end());
    return options.mid(0, 5);
}

QString CashPaymentDialog::quickCashText(double option)
{
    if (option == std::floor(option))
        return QString::number(static_cast<qint64>(option));
    return QString::number(option, 'f', 2);
}

QString CashPaymentDialog::input() const
{
    return m_keypad->input();
}

double CashPaymentDialog::given() const
{
    // The keypad's own point is its decimal key: its input never holds a thousands point.
    return DecimalInput::read(input()).value_or(0.0);
}

bool CashPaymentDialog::canComplete() const
{
    return input().isEmpty() || change() >= -kCashShortfallTolerance;
}

void CashPaymentDialog::refresh()
{
    const QString text = input();
    const bool hasInput = !text.isEmpty();
    const double changeAmount = change();
    const bool enough = changeAmount >= 0;

    const char *state = !hasInput ? "empty" : enough ? "enough" : "short";
    if (m_receivedBox->property("receivedState").toString() != QLatin1String(state)) {
        m_receivedBox->setProperty("receivedState", QString::fromLatin1(state));
        // Before its first polish the box takes the state with it.
        if (m_receivedBox->testAttribute(Qt::WA_WState_Polished)) {
            m_receivedBox->style()->unpolish(m_receivedBox);
            m_receivedBox->style()->polish(m_receivedBox);
            m_receivedBox->update();
        }
    }
    m_received->setText(QStringLiteral("₺") + (hasInput ? text : QStringLiteral("0")));
    KitText::setColor(m_received, hasInput ? AppColors::ink : AppColors::hint);

    m_changeRow->setVisible(hasInput);
    if (hasInput) {
        m_change->setText(enough ? QStringLiteral("Para Üstü: ")
                                          + NumberFormatting::plainLira(changeAmount)
                                 : QStringLiteral("Eksik: ")
                                          + NumberFormatting::plainLira(m_amountDue - given()));
        const QColor target = enough ? AppColors::primary : AppColors::error;
        m_changeArrow->setPixmap(
                KitIcon::pixmap(enough ? QStringLiteral("arrow_up") : QStringLiteral("arrow_down"),
                                target,
                                16,
                                devicePixelRatioF()));
        if (target != m_changeShown && m_changeColor->endValue().value<QColor>() != target) {
            m_changeColor->stop();
            m_changeColor->setStartValue(m_changeShown);
            m_changeColor->setEndValue(target);
            m_changeColor->setDuration(KitMotion::duration(200));
            m_changeColor->start();
        }
    }
    setChangeColor(m_changeShown);

    for (QPushButton *chip : std::as_const(m_chips))
        chip->setChecked(chip->text().mid(1) == text);
    m_complete->setEnabled(canComplete());
}

void CashPaymentDialog::setChangeColor(const QColor &color)
{
    m_changeShown = color;
    KitText::setColor(m_change, color);
}

void CashPaymentDialog::submit()
{
    if (!canComplete())
        return;
    const double received = input().isEmpty() ? m_amountDue : given();
    if (m_onSubmit)
        m_onSubmit(received);
}

void CashPaymentDialog::submitExact()
{
    m_keypad->setInput(QString::number(m_amountDue, 'f', 2));
    refresh();
    m_exactTimer->start();
}

void CashPaymentDialog::dismiss()
{
    m_exactTimer->stop();
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(HostOverlay::Rejected);
}

OverlayDialog *CashPaymentDialog::overlay(QWidget *host, double amountDue, SubmitAction onSubmit)
{
    OverlayDialogOptions options;
    options.margin = 16;
    auto *dialog = new OverlayDialog(host, nullptr, options);
    // Built inside its card, the dialog's style sheets are resolved there once.
    auto *content = new CashPaymentDialog(amountDue, std::move(onSubmit), dialog->card());
    dialog->setContent(content);
    const int hostWidth = host ? host->width() : 600;
    const int width = hostWidth >= 600 ? 360 : static_cast<int>(hostWidth * 0.92);
    // Measured at its card's width, not a new child's hundred pixels.
    content->resize(width, content->height());
    dialog->setMaxCardSize(OverlayDialog::fittedCardSize(content, width));
    // The chip row chose its scroll bar at a new widget's width; at the card's, it settles before
    // it shows rather than a turn of the event loop after.
    if (content->m_chipRow) {
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(content->m_chipRow, &relayout);
    }
    return dialog;
}

CashPaymentDialog *CashPaymentDialog::open(QWidget *host, double amountDue, SubmitAction onSubmit)
{
    OverlayDialog *dialog = overlay(host, amountDue, std::move(onSubmit));
    dialog->open();
    return static_cast<CashPaymentDialog *>(dialog->content());
}

QCoro::Task<> CashPaymentDialog::show(QWidget *host, double amountDue, SubmitAction onSubmit)
{
    co_await openOverlay(overlay(host, amountDue, std::move(onSubmit)));
}

} // namespace korvane
