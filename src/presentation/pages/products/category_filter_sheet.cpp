/*
 * Lets the user pick one category from a scrolling list of radio buttons and hands the outcome to
 * a waiting coroutine. The values, buttons and icon labels are parallel lists with one shared
 * index, which is also the button's id in the group, so a checked id leads straight to its value.
 * choose() creates a shared result slot, gives it to the content and waits for the overlay.
 * finish() fills the slot before it ends the overlay; if the overlay ends another way, the slot
 * stays empty.
 */
#include "presentation/pages/products/category_filter_sheet.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/products/product_stock_status.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

const QString CategoryFilterSheet::kAllCategories = QStringLiteral("__all_categories__");

CategoryFilterSheet::CategoryFilterSheet(const QStringList &categories,
                                         const std::optional<QString> &current,
                                         std::shared_ptr<std::optional<QString>> result,
                                         QWidget *parent)
    : QWidget(parent)
    , m_result(std::move(result))
    , m_group(new QButtonGroup(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(
            KitText::label(QStringLiteral("Kategori Filtresi"), AppTextStyle::titleLarge, this));
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::muted, 22));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    connect(close, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Index 0 is the row for all categories, here and in refreshIcons(), so the category at
    // position n of the argument gets id n + 1.
    m_values << kAllCategories << categories;
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        const bool all = i == 0;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(12);
        auto *icon = new QLabel(list);
        icon->setFixedSize(24, 24);
        m_icons << icon;
        auto *radio = new QRadioButton(all ? QStringLiteral("Tüm Kategoriler") : m_values[i], list);
        radio->setFont(KitText::font(AppTextStyle::bodyLarge));
        // The id is given explicitly because ids that QButtonGroup assigns itself are negative,
        // and selection() reads a negative id as no choice.
        m_group->addButton(radio, int(i));
        m_entries << radio;
        row->addWidget(radio, 1);
        row->addWidget(icon);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *clear = new QPushButton(QStringLiteral("Temizle"), this);
    clear->setProperty("kind", QStringLiteral("outlined"));
    auto *apply = new QPushButton(QStringLiteral("Uygula"), this);
    connect(clear, &QPushButton::clicked, this, [this] { finish(kAllCategories); });
    connect(apply, &QPushButton::clicked, this, [this] { finish(selection()); });
    buttons->addWidget(clear, 1);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);

    connect(m_group, &QButtonGroup::idToggled, this, [this] { refreshIcons(); });
    select(current.value_or(kAllCategories));
    // select() ignores a name that is not listed. With categories A and B and current C, nothing
    // is checked and checkedId() is -1, so the first row is checked instead.
    if (m_group->checkedId() < 0)
        m_entries.front()->setChecked(true);
    refreshIcons();
}

QString CategoryFilterSheet::selection() const
{
    const int id = m_group->checkedId();
    return id >= 0 ? m_values[id] : kAllCategories;
}

void CategoryFilterSheet::select(const QString &entry)
{
    // The match is exact, case included; an unknown entry leaves the earlier choice as it was.
    const qsizetype at = m_values.indexOf(entry);
    if (at >= 0)
        m_entries[at]->setChecked(true);
}

QList<QRadioButton *> CategoryFilterSheet::entries() const
{
    return m_entries;
}

void CategoryFilterSheet::refreshIcons()
{
    // The colour is part of the pixmap, so a changed choice means drawing the icons again; the
    // pixel ratio keeps them sharp on scaled screens.
    for (qsizetype i = 0; i < m_icons.size(); ++i) {
        const QString name
                = i == 0 ? QStringLiteral("grid") : ProductCategoryIcon::forCategory(m_values[i]);
        const QColor colour = m_entries[i]->isChecked() ? AppColors::primary : AppColors::hint;
        m_icons[i]->setPixmap(KitIcon::pixmap(name, colour, 24, devicePixelRatioF()));
    }
}

// The slot must be written before the signal and before done(), because both can lead to code that
// reads it. The overlay's code comes from the slot since `answer` has been moved from;
// kAllCategories is a value too, so clearing ends as Accepted.
void CategoryFilterSheet::finish(std::optional<QString> answer)
{
    *m_result = std::move(answer);
    Q_EMIT answered();
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(m_result->has_value() ? HostOverlay::Accepted : HostOverlay::Rejected);
}

// The list and the current name are taken by value so that the coroutine keeps its own copies
// while suspended. The shared slot belongs to the coroutine as well as the content, so it can be
// read after the content widget is gone.
QCoro::Task<std::optional<QString>>
CategoryFilterSheet::choose(QWidget *host, QStringList categories, std::optional<QString> current)
{
    auto result = std::make_shared<std::optional<QString>>();
    auto *content = new CategoryFilterSheet(categories, current, result);
    auto *sheet = new BottomSheet(host, content);
    sheet->setMaxHeightFraction(0.92);
    // The sheet opens at about two thirds of the height and leaves the rest of the screen seen.
    content->setMinimumHeight(qMax(320, int(host->height() * 0.68) - BottomSheet::kHandleArea));
    co_await openOverlay(sheet);
    co_return *result;
}

} // namespace korvane
