/*
 * Bottom sheets that let the user pick a sort order, a balance filter or a due installment, each a
 * coroutine that answers with the choice or with nothing when the sheet is closed. Sorting and
 * filtering are driven by two fixed tables, which also supply the chip labels. customerChooseRow()
 * turns a table into radio rows, customerChoiceSheet() shows them and brings back an index through
 * the overlay's integer result, and the index is mapped back to the table's key. The installment
 * sheet has to return a customer id, which does not fit that result, so it passes the id through a
 * shared value.
 */
#include "presentation/pages/customers/customer_list_sheets.h"

#include "config/theme/app_colors.h"
#include "domain/models/installment_models.h"
#include "domain/utils/number_formatting.h"
#include "platform/container/container.h"
#include "presentation/pages/customers/customer_card.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/customers/installment_providers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace korvane {

namespace {

// Result codes of a sheet: a choice is its index above this base; 0 is no result.
constexpr int kChoiceBase = 100;

// The texts are UTF-8 literals and must be read with QString::fromUtf8(). Title and subtitle
// appear on the sheet's row, chip is the shorter text that sortChipLabel() returns, and icon is a
// KitIcon name.
struct SortRow
{
    CustomerSortOption option;
    const char *title;
    const char *subtitle;
    const char *chip;
    const char *icon;
};

// In the order of the sort sheet.
const std::array<SortRow, 6> kSortRows { {
        { CustomerSortOption::nameAsc, "İsim (A - Z)", "Alfabetik artan sıra (Varsayılan)",
          "Sırala: A-Z", "person" },
        { CustomerSortOption::nameDesc, "İsim (Z - A)", "Alfabetik azalan sıra", "Sırala: Z-A",
          "person" },
        { CustomerSortOption::oldestDebt, "Borç Tarihi (En Eski)",
          "İlk borçlanma tarihi en eski olan müşteriler", "En Eski Borç", "history" },
        { CustomerSortOption::newestDebt, "Borç Tarihi (En Yeni)",
          "Son hareket/borç tarihi en yakın olan müşteriler", "En Yeni Borç", "calendar" },
        { CustomerSortOption::highestDebt, "Borç Tutarı (En Yüksek)",
          "En fazla borcu olan müşteriler", "En Yüksek Borç", "bar_chart" },
        { CustomerSortOption::lowestDebt, "Borç Tutarı (En Düşük)", "En az borcu olan müşteriler",
          "En Düşük Borç", "bar_chart" },
} };

// Here chip is the short label from filterChipLabel() and row is the longer title on the sheet;
// filters have no subtitle.
struct FilterRow
{
    CustomerBalanceFilter filter;
    const char *chip;
    const char *row;
    const char *icon;
};

// The row order matters beyond display: the reset button always answers the first row, so the
// entry for all customers has to stay at the front. The same holds for the default order in the
// sort table.
const std::array<FilterRow, 4> kFilterRows { {
        { CustomerBalanceFilter::all, "Tümü", "Tüm Müşteriler", "people" },
        { CustomerBalanceFilter::debt, "Borçlu", "Borçlu Müşteriler", "wallet" },
        { CustomerBalanceFilter::credit, "Alacaklı", "Alacaklı Müşteriler", "money" },
        { CustomerBalanceFilter::clear, "Bakiyesi yok", "Bakiyesi Olmayanlar", "check_circle" },
} };

// One text of the row whose key is `value`.
template<class Row, size_t N, class Key>
QString customerSheetText(const std::array<Row, N> &rows,
                          Key Row::*key,
                          Key value,
                          const char *Row::*text)
{
    // The first match wins, so a key should occur once per table. For example, newestDebt with the
    // chip member gives "En Yeni Borç".
    for (const Row &row : rows)
        if (row.*key == value)
            return QString::fromUtf8(row.*text);
    // A key without a row gives an empty text instead of failing.
    return {};
}

// The sheet's title row: an icon, the title and a close button that gives no result.
QWidget *customerSheetTitle(const QString &icon, const QString &title, const QString &closeTip)
{
    // Created without a parent; the column layout it is added to gives it one.
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 12, 8);
    auto *glyph = new QLabel(bar);
    glyph->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 22));
    row->addWidget(glyph);
    row->addWidget(KitText::label(title, AppTextStyle::titleMedium, bar), 1);
    auto *close
            = KitIcon::closeButton(bar, AppColors::muted, QStringLiteral("sheetClose"), closeTip);
    // The overlay is looked up at the click and not now, because the bar is built before the sheet
    // that will contain it. Outside an overlay the click does nothing.
    QObject::connect(close, &QToolButton::clicked, bar, [bar] {
        if (HostOverlay *overlay = HostOverlay::containing(bar))
            overlay->reject();
    });
    row->addWidget(close);
    return bar;
}

// A borderless scrolling list on the sheet's white, filling the rest of `column`; the rows go
// into the returned layout.
QVBoxLayout *customerSheetList(QWidget *content, QVBoxLayout *column, const QMargins &margins)
{
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so the rows fill the sheet.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(margins);
    scroll->setWidget(list);
    // Must come after setWidget(), which switches the widget's background filling on; set earlier,
    // it would be undone and the list would cover the sheet's white.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return rows;
}

// One radio row as the choice sheet shows it, independent of the table it came from. An empty
// subtitle leaves out the second line.
struct ChoiceRow
{
    QString title;
    QString subtitle;
    QString icon;
};

// A sheet of radio rows with a pending choice, a reset button and "Uygula"; answers the index
// chosen, or none.
QCoro::Task<std::optional<int>> customerChoiceSheet(QWidget *host,
                                                    QString icon,
                                                    QString title,
                                                    QList<ChoiceRow> rows,
                                                    int current,
                                                    QString resetLabel,
                                                    int resetIndex,
                                                    std::array<qreal, 3> heights)
{
    // The parameters are taken by value because this is a coroutine: references to a caller's
    // temporaries could dangle once it is suspended on the open sheet.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(customerSheetTitle(icon, title, QStringLiteral("Kapat")));

    QVBoxLayout *listColumn = customerSheetList(content, column, QMargins(12, 0, 12, 0));
    // Each radio button sits in its own row widget, so Qt's exclusivity among siblings would not
    // clear the others. The group does that across the rows, and its ids are the row indexes.
    auto *group = new QButtonGroup(content);
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto *glyph = new QLabel(row);
        glyph->setPixmap(KitIcon::pixmap(rows[i].icon, AppColors::muted, 20));
        line->addWidget(glyph);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(KitText::label(rows[i].title, AppTextStyle::bodyLarge, row));
        if (!rows[i].subtitle.isEmpty())
            texts->addWidget(KitText::label(rows[i].subtitle, AppTextStyle::bodySmall, row));
        line->addLayout(texts, 1);
        auto *radio = new QRadioButton(row);
        radio->setObjectName(QStringLiteral("choice:") + rows[i].title);
        radio->setChecked(i == current);
        group->addButton(radio, i);
        line->addWidget(radio);
        listColumn->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    listColumn->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 0);
    auto *reset = new QPushButton(resetLabel, content);
    reset->setObjectName(QStringLiteral("sheetReset"));
    reset->setProperty("kind", QStringLiteral("outlined"));
    auto *apply = new QPushButton(QStringLiteral("Uygula"), content);
    apply->setObjectName(QStringLiteral("sheetApply"));
    footer->addWidget(reset, 1);
    footer->addWidget(apply, 1);
    column->addLayout(footer);

    auto *sheet = new BottomSheet(host, content);
    sheet->setDragHeights(heights[0], heights[1], heights[2]);
    // Reset closes the sheet at once with its own index and ignores whatever radio button is
    // checked at that moment.
    QObject::connect(reset, &QPushButton::clicked, sheet, [sheet, resetIndex] {
        sheet->done(kChoiceBase + resetIndex);
    });
    QObject::connect(apply, &QPushButton::clicked, sheet, [sheet, group] {
        // checkedId() is -1 when nothing is checked, which happens if current matched no row; the
        // first row is then answered. Picking a radio button alone closes nothing, so the choice
        // stays pending until this click.
        sheet->done(kChoiceBase + qMax(0, group->checkedId()));
    });
    const int result = co_await openOverlay(sheet);
    // Codes below the base are the overlay's own, such as the 0 of a closed sheet. Without the
    // base, choosing the first row would look the same as closing. Applying the fourth row sends
    // 103, which comes back as index 3.
    if (result < kChoiceBase)
        co_return std::nullopt;
    co_return result - kChoiceBase;
}

// The fixed texts and sizes of one choice sheet. The heights go to BottomSheet::setDragHeights()
// in the order given here.
struct ChoiceLook
{
    QString icon;
    QString title;
    QString resetLabel;
    std::array<qreal, 3> heights;
};

// The choice sheet over one of the fixed tables: the row whose key is `current` starts chosen,
// the reset button gives the first row's key.
template<class Row, size_t N, class Key, class ToChoice>
QCoro::Task<std::optional<Key>> customerChooseRow(QWidget *host,
                                                  const std::array<Row, N> *rows,
                                                  Key Row::*key,
                                                  Key current,
                                                  ToChoice toChoice,
                                                  ChoiceLook look)
{
    // The table comes as a pointer and is read again after the co_await, so it must outlive the
    // open sheet; both callers pass constants of this file. A current key that is not in the table
    // leaves the first row chosen.
    QList<ChoiceRow> choices;
    int currentIndex = 0;
    for (const Row &row : *rows) {
        // Compared before the append, when the size of the list is still the index of this row.
        if (row.*key == current)
            currentIndex = choices.size();
        choices.append(toChoice(row));
    }
    const std::optional<int> chosen = co_await customerChoiceSheet(
            host, look.icon, look.title, choices, currentIndex, look.resetLabel, 0, look.heights);
    if (!chosen)
        co_return std::nullopt;
    // The choices were added in table order, so the index fits the table directly: in the sort
    // table, 2 gives oldestDebt. The button ids and the fallback to 0 keep it in range.
    co_return rows->at(size_t(*chosen)).*key;
}

// One row of the due-installments sheet, a tap target over its whole width with a thin
// divider under it.
class DueInstallmentRow : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    // Reads the layout without a check, so a row needs its layout before it is measured;
    // dueInstallmentEntry() installs it right after creating the row.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // The base class leaves painting to its subclasses. Only the background, darker while pressed,
    // and the divider are drawn here; the icon and texts are child labels on top. The divider is
    // inset by 20 on both sides, like the row's margins.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), isDown() ? AppColors::pageBackground : AppColors::surface);
        painter.fillRect(QRect(20, height() - 1, width() - 40, 1), AppColors::border);
    }
};

// Builds the row for one installment. The caller connects the click, so nothing here depends on
// what a tap does.
QAbstractButton *dueInstallmentEntry(const CustomerInstallmentEntity &item)
{
    const bool overdue = item.isOverdue();
    // Overdue wins over due today, so exactly one of three looks applies: overdue, last day or
    // upcoming. The amber of the last day colours only the badge, while overdue also turns both
    // texts red.
    const bool today = !overdue && item.isDueToday();
    const QColor amber { 0xD9, 0x77, 0x06 };
    const QColor tone = overdue ? AppColors::error : today ? amber : AppColors::muted;
    auto *entry = new DueInstallmentRow;
    entry->setObjectName(QStringLiteral("dueEntry:") + item.id);
    entry->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(20, 8, 20, 8);
    auto *badge = new QLabel(entry);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(KitIcon::pixmap(overdue ? QStringLiteral("error") : QStringLiteral("calendar"),
                                     tone, 18));
    // The radius is half of the 36 pixel box, which makes the badge a circle. HexArgb keeps the 12
    // percent opacity in the style sheet; the default colour name drops the alpha and would give a
    // solid badge.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                                 .arg(AppColors::withOpacity(tone, 0.12).name(QColor::HexArgb)));
    row->addWidget(badge);
    const std::optional<QDate> due = item.parsedDueDate();
    // A due date that cannot be parsed is shown as the text it was stored as, so the row never
    // lacks a date.
    const QString dueText = due ? due->toString(QStringLiteral("dd.MM.yyyy")) : item.dueDate;
    const QString remaining = NumberFormatting::plainLira(item.remainingAmount());
    const QString subtitle = overdue ? QStringLiteral("Gecikti! Kalan: ") + remaining
            : today                  ? QStringLiteral("Bugün Son Gün! Kalan: ") + remaining
                                     : QStringLiteral("Kalan: ") + remaining;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = KitText::label(QString::number(item.installmentNo) + QStringLiteral(". Taksit • ")
                                         + dueText,
                                 KitText::font(AppTextStyle::bodyLarge),
                                 overdue ? AppColors::error : AppColors::ink,
                                 entry);
    title->setObjectName(QStringLiteral("dueTitle"));
    texts->addWidget(title);
    auto *sub = KitText::label(subtitle,
                               KitText::font(AppTextStyle::bodySmall),
                               overdue ? AppColors::error : AppColors::muted,
                               entry);
    sub->setObjectName(QStringLiteral("dueSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(entry);
    arrow->setPixmap(KitIcon::pixmap(QStringLiteral("chevron_right"), AppColors::hint, 18));
    row->addWidget(arrow);
    // Mouse events pass through the labels to the button, which makes the whole row react. This
    // has to follow the creation of the last label, as findChildren() sees only those that exist
    // by then.
    for (QWidget *child : entry->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return entry;
}

} // namespace

QString CustomerListSheets::sortTitle(CustomerSortOption option)
{
    return customerSheetText(kSortRows, &SortRow::option, option, &SortRow::title);
}

QString CustomerListSheets::sortChipLabel(CustomerSortOption option)
{
    return customerSheetText(kSortRows, &SortRow::option, option, &SortRow::chip);
}

QString CustomerListSheets::filterChipLabel(CustomerBalanceFilter filter)
{
    return customerSheetText(kFilterRows, &FilterRow::filter, filter, &FilterRow::chip);
}

// Answers the order picked, nameAsc after "Varsayılan", or nothing if the sheet is closed, in
// which case the caller should keep its current order.
QCoro::Task<std::optional<CustomerSortOption>>
CustomerListSheets::chooseSort(QWidget *host, CustomerSortOption current)
{
    co_return co_await customerChooseRow(
            host, &kSortRows, &SortRow::option, current,
            [](const SortRow &row) {
                return ChoiceRow { QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle),
                                   QString::fromUtf8(row.icon) };
            },
            ChoiceLook { QStringLiteral("filter"), QStringLiteral("Müşteri Sıralama"),
                         QStringLiteral("Varsayılan"), { 0.58, 0.40, 0.85 } });
}

// Works like chooseSort(). "Temizle" answers the filter for all customers and not an empty result,
// so clearing the filter and closing the sheet can be told apart.
QCoro::Task<std::optional<CustomerBalanceFilter>>
CustomerListSheets::chooseFilter(QWidget *host, CustomerBalanceFilter current)
{
    co_return co_await customerChooseRow(
            host, &kFilterRows, &FilterRow::filter, current,
            [](const FilterRow &row) {
                return ChoiceRow { QString::fromUtf8(row.row), {}, QString::fromUtf8(row.icon) };
            },
            ChoiceLook { QStringLiteral("wallet"), QStringLiteral("Müşteri Bakiye Filtresi"),
                         QStringLiteral("Temizle"), { 0.52, 0.35, 0.80 } });
}

// Answers the id of the customer who owes the tapped installment, not the installment's own id. A
// customer with several due installments has several rows that give the same answer.
QCoro::Task<std::optional<QString>> CustomerListSheets::chooseDueInstallment(QWidget *host,
                                                                             Container &container)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(customerSheetTitle(
            QStringLiteral("calendar"), QStringLiteral("Vadesi Gelen ve Geciken Taksitler"), {}));
    // Shared between the click handlers and this coroutine, so it stays valid whichever of them
    // ends first. It remains empty unless a row is tapped.
    auto chosen = std::make_shared<std::optional<QString>>();
    // Read once when the sheet opens. Nothing here follows the provider, so a load that finishes
    // while the sheet is open does not change what it shows.
    const std::shared_ptr<InstallmentsValue> value = container.read(upcomingInstallmentsProvider);
    // Captures by reference, which is fine only because it is called before the coroutine suspends
    // below.
    const auto message = [&](const QString &text, const QColor &color) {
        auto *label = KitText::label(text, KitText::font(AppTextStyle::bodyMedium), color, content);
        label->setObjectName(QStringLiteral("dueMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label, 1);
    };
    // Installments already loaded come first, even if the value is also loading or carries an
    // error, so a failed refresh does not hide them. The error text appears only when there is no
    // value at all; an empty list ends in the loading or the "none" message.
    if (value->hasValue() && !value->value().isEmpty()) {
        QVBoxLayout *listColumn = customerSheetList(content, column, QMargins());
        listColumn->setSpacing(0);
        for (const CustomerInstallmentEntity &item : value->value()) {
            QAbstractButton *entry = dueInstallmentEntry(item);
            // Copied for the handler, which runs after this loop and its reference to the item are
            // gone.
            const QString customerId = item.customerId;
            QObject::connect(entry, &QAbstractButton::clicked, content,
                             [content, chosen, customerId] {
                                 *chosen = customerId;
                                 // The id is stored before the overlay is accepted, because
                                 // closing it lets the coroutine go on and read the id.
                                 if (HostOverlay *overlay = HostOverlay::containing(content))
                                     overlay->accept();
                             });
            listColumn->addWidget(entry);
        }
        listColumn->addStretch(1);
    } else if (value->hasError() && !value->hasValue()) {
        message(QStringLiteral("Yüklenemedi: ") + value->error().message, AppColors::error);
    } else if (value->isLoading()) {
        message(QStringLiteral("Yükleniyor..."), AppColors::muted);
    } else {
        message(QStringLiteral("Yakın zamanda vadesi gelen taksit bulunmuyor."), AppColors::muted);
    }
    auto *sheet = new BottomSheet(host, content);
    sheet->setDragHeights(0.65, 0.40, 0.90);
    // The result code is not needed: a closed sheet leaves the shared value empty, and that is the
    // answer.
    co_await openOverlay(sheet);
    co_return *chosen;
}

} // namespace korvane
