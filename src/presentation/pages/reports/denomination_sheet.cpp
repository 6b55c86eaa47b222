/*
 * Builds a counting sheet for a cash drawer and turns the counts into one lira amount. The static
 * open() puts a fresh widget into a bottom sheet and waits for it to end. Inside, the plus and
 * minus buttons change a map of counts per denomination, and the text field changes the loose
 * amount. Both paths end in refresh(), which redraws the rows and the total from that state, so
 * the labels are output and are not read back. The outcome leaves through two signals:
 * transferred() with the total, closeRequested() without one.
 */
#include "presentation/pages/reports/denomination_sheet.h"

#include "presentation/pages/reports/end_of_day_panel_kit.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/money_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {
namespace {

// A 36 × 36 round counter button; the theme's button padding would stretch it into an oval.
QString denominationRoundButton(const QString &background, const QString &ink)
{
    // The radius is half the fixed side, 36 / 2 = 18, so the square box is drawn as a circle. A
    // new size has to change both, along with the setFixedSize() calls on the buttons.
    return QStringLiteral("QPushButton{background:%1;color:%2;border-radius:18px;font-weight:bold;"
                          "padding:0;min-height:36px;max-height:36px;min-width:36px;max-width:36px;}")
            .arg(background, ink);
}

} // namespace

const QList<int> &DenominationSheet::denominations()
{
    // The order here is the order of the rows, and the values are the keys of the count and label
    // maps, so a new value gets its row without further code. Values have to be distinct: a
    // repeated one would replace the earlier row's labels in the maps, and that row would no
    // longer be updated.
    static const QList<int> list { 200, 100, 50, 20, 10, 5, 1 };
    return list;
}

DenominationSheet::DenominationSheet(QWidget *parent)
    : QWidget(parent)
{
    for (int value : denominations())
        m_counts.insert(value, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 4, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("calculator"), EodColors::cash(), 24,
                                    devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(KitText::label(QStringLiteral("Banknot & Para Sayma Sihirbazı"),
                                     KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                     EodColors::ink(), this),
                      1);
    auto *close = KitIcon::closeButton(this, EodColors::muted(), QStringLiteral("sheetClose"),
                                       QStringLiteral("Kapat"));
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    header->addWidget(close);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("denominationList"));
    // The selector names this widget, so the grey ground does not cascade into the rows inside it.
    list->setStyleSheet(QStringLiteral("#denominationList{background:#F4F6F5;}"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(8);
    for (int value : denominations()) {
        auto *box = new QWidget(list);
        box->setObjectName(QStringLiteral("denomination%1").arg(value));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#denomination%1{background:white;border-radius:10px;}")
                                   .arg(value));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        const bool coin = value == 1;
        auto *tag = new QLabel(QString::number(value) + QStringLiteral(" TL"), box);
        tag->setFixedWidth(72);
        tag->setAlignment(Qt::AlignCenter);
        tag->setFont(KitText::font(AppTextStyle::labelLarge, QFont::Bold));
        tag->setStyleSheet(coin ? QStringLiteral("background:#FFF3CD;color:#8A5A00;border-radius:6px;padding:4px;")
                                : QStringLiteral("background:#E3F0FD;color:#1565C0;border-radius:6px;padding:4px;"));
        row->addWidget(tag);
        auto *minus = new QPushButton(QStringLiteral("−"), box);
        minus->setObjectName(QStringLiteral("minus%1").arg(value));
        minus->setFixedSize(36, 36);
        minus->setStyleSheet(denominationRoundButton(QStringLiteral("#E5E7EB"), QStringLiteral("#374151")));
        // The lambda holds its own copy of the value, as the loop variable is gone by the time of
        // a click.
        connect(minus, &QPushButton::clicked, this, [this, value] { decrement(value); });
        row->addWidget(minus);
        auto *countLabel = KitText::label(QStringLiteral("0"),
                                          KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                          EodColors::ink(), box);
        countLabel->setFixedWidth(36);
        countLabel->setAlignment(Qt::AlignCenter);
        // Kept by denomination so that refresh() can find the label to rewrite.
        m_countLabels.insert(value, countLabel);
        row->addWidget(countLabel);
        auto *plus = new QPushButton(QStringLiteral("+"), box);
        plus->setObjectName(QStringLiteral("plus%1").arg(value));
        plus->setFixedSize(36, 36);
        plus->setStyleSheet(denominationRoundButton(QStringLiteral("#2E7D32"), QStringLiteral("white")));
        connect(plus, &QPushButton::clicked, this, [this, value] { increment(value); });
        row->addWidget(plus);
        row->addStretch(1);
        // Left empty here; the refresh() at the end of the constructor fills it.
        auto *amount = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                      EodColors::ink(), box);
        m_amountLabels.insert(value, amount);
        row->addWidget(amount);
        rows->addWidget(box);
    }
    auto *extraBox = new QWidget(list);
    extraBox->setObjectName(QStringLiteral("extraBox"));
    extraBox->setAttribute(Qt::WA_StyledBackground);
    extraBox->setStyleSheet(QStringLiteral("#extraBox{background:white;border-radius:10px;}"));
    auto *extraRow = new QHBoxLayout(extraBox);
    extraRow->setContentsMargins(12, 8, 12, 8);
    extraRow->addWidget(KitText::label(QStringLiteral("Diğer Kuruş / Bozukluklar (TL)"),
                                       KitText::font(AppTextStyle::bodyMedium, QFont::Medium),
                                       EodColors::ink(), extraBox),
                        1);
    m_extraField = new QLineEdit(extraBox);
    m_extraField->setObjectName(QStringLiteral("extraField"));
    m_extraField->setPlaceholderText(QStringLiteral("0,00"));
    m_extraField->setAlignment(Qt::AlignRight);
    m_extraField->setFixedWidth(110);
    MoneyEntry::allowAmountCharacters(m_extraField);
    // textChanged reports changes by hand and by code alike, so m_extra follows the field in both
    // cases. Text that gives no amount counts as 0.
    connect(m_extraField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_extra = MoneyInput::liraOrZero(text);
        refresh();
    });
    extraRow->addWidget(m_extraField);
    rows->addWidget(extraBox);
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->addWidget(KitText::label(QStringLiteral("Toplam Sayılan Tutar:"),
                                     KitText::font(AppTextStyle::bodyLarge, QFont::Medium),
                                     EodColors::ink(), this),
                      1);
    m_totalLabel = KitText::label(QString(), KitText::font(AppTextStyle::headlineSmall, QFont::Black),
                                  EodColors::darkGreen(), this);
    m_totalLabel->setObjectName(QStringLiteral("sheetTotal"));
    footer->addWidget(m_totalLabel);
    layout->addLayout(footer);
    auto *transfer = new QPushButton(KitIcon::icon(QStringLiteral("check"), Qt::white, 20),
                                     QStringLiteral("Sayımı Kasa Ekranına Aktar"), this);
    transfer->setObjectName(QStringLiteral("transfer"));
    transfer->setMinimumHeight(50);
    transfer->setStyleSheet(QStringLiteral("background:#2E7D32;color:white;border-radius:12px;font-weight:bold;"));
    // The total is worked out at the click and not when the button is built, so it holds the
    // latest counts.
    connect(transfer, &QPushButton::clicked, this, [this] { Q_EMIT transferred(total()); });
    layout->addWidget(transfer);
    // Has to come last: refresh() writes to the row labels and to m_totalLabel, which must all
    // exist by then.
    refresh();
}

QCoro::Task<std::optional<double>> DenominationSheet::open(QWidget *host)
{
    auto *content = new DenominationSheet;
    auto *sheet = new BottomSheet(host, content);
    sheet->setObjectName(QStringLiteral("denominationSheet"));
    sheet->setDragHeights(0.85, 0.5, 0.85);
    // Shared by the handler and this coroutine, so the amount can be read after the sheet has
    // ended without asking the sheet or its content.
    auto result = std::make_shared<std::optional<double>>();
    // The total is stored before accept(), because accept() ends the wait below and the result has
    // to be there by then.
    QObject::connect(content, &DenominationSheet::transferred, sheet, [sheet, result](double total) {
        *result = total;
        sheet->accept();
    });
    QObject::connect(content, &DenominationSheet::closeRequested, sheet, [sheet] { sheet->reject(); });
    const int code = co_await openOverlay(sheet);
    // The close button goes through reject(), so the caller gets nullopt, which it can tell apart
    // from a transferred total of 0.
    co_return code == HostOverlay::Accepted ? *result : std::nullopt;
}

// `denomination` should be one of denominations(): refresh() draws rows for those values alone,
// while total() sums every key in the map.
void DenominationSheet::increment(int denomination)
{
    m_counts[denomination] = count(denomination) + 1;
    refresh();
}

void DenominationSheet::decrement(int denomination)
{
    // A count stops at 0, so a minus on an empty row changes nothing and no row can lower the
    // total.
    if (count(denomination) <= 0)
        return;
    m_counts[denomination] = count(denomination) - 1;
    refresh();
}

double DenominationSheet::total() const
{
    double sum = m_extra;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        sum += double(it.key()) * it.value();
    return sum;
}

// Works the labels out anew from the counts instead of adjusting them, so they cannot drift from
// the state: three 200s show 3 and an amount of 600.
void DenominationSheet::refresh()
{
    for (int value : denominations()) {
        m_countLabels[value]->setText(QString::number(count(value)));
        m_amountLabels[value]->setText(eodMoney(double(value) * count(value)) + QStringLiteral(" TL"));
    }
    m_totalLabel->setText(eodMoney(total()) + QStringLiteral(" TL"));
}

} // namespace korvane
