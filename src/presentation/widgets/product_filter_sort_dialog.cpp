/*
 * Lets the user pick a sort order, a category and a stock state for the product list, and hands
 * the choice over only on apply. The clicks change a working copy, m_selection, and refresh() then
 * sets the checked state of each card and chip from it, so the widgets never hold the truth
 * themselves. Cards and chips are custom-painted buttons, laid out by a small wrapping box whose
 * height follows its width. The static show functions put the dialog into an overlay, and
 * showForSettings() also reads the starting choice from three providers and writes the applied one
 * back.
 */
#include "presentation/widgets/product_filter_sort_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Serves as the label of the first chip in two groups and also as a value: refresh() treats a
// stored category equal to this text as no category filter.
const QString kFilterAll = QStringLiteral("Tümü");
// This key and the next are stored in the selection and passed to the apply action, so they must
// stay the same as what the receiver of the choice compares with; the visible labels can change
// freely.
const QString kStockInStock = QStringLiteral("in_stock");
const QString kStockCritical = QStringLiteral("critical");
constexpr int kFilterGap = 10;
constexpr int kChipGap = 8;
constexpr int kSortCardHeight = 60;
const QColor kFilterLightBorder { 0xE2, 0xE8, 0xF0 };
const QColor kFilterFooterBand { 0xF8, 0xFA, 0xFC };

// How a selected chip is drawn.
struct FilterChipTone
{
    // These colours apply only while the chip is checked. Unchecked chips of every tone share the
    // same light border, surface fill and ink text.
    QColor fill;
    QColor border;
    QColor text;
};

const FilterChipTone kFilledGreen { AppColors::primary, AppColors::primary, Qt::white };
const FilterChipTone kLightGreen { AppColors::primaryContainer,
                                   AppColors::primary,
                                   AppColors::primary };
const FilterChipTone kCriticalYellow { QColor(0xFE, 0xF9, 0xC3),
                                       QColor(0xEA, 0xB3, 0x08),
                                       QColor(0x85, 0x4D, 0x0E) };

// A chip of the category and stock groups; checked means shown as selected. The dialog decides
// what a click selects, so the chip does not toggle itself.
class FilterChoiceChip final : public QAbstractButton
{
public:
    FilterChoiceChip(const QString &text, const QString &icon, FilterChipTone tone, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_tone(tone)
    {
        setText(text);
        // A checkable button flips its own state before clicked() is emitted. The dialog's click
        // handlers therefore end in refresh(), which sets the state again from the selection;
        // clicking the selected stock chip, for example, leaves it selected.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // The 22 pixels for the icon and the 24 for the side padding match the offsets in
        // paintEvent(): 12 on the left, 16 of icon and 6 of gap, 12 on the right. A text 60 wide
        // with an icon gives 60 + 22 + 24 = 106. Change both places together.
        const int iconWidth = m_icon.isEmpty() ? 0 : 16 + 6;
        return { QFontMetrics(m_font).horizontalAdvance(text()) + iconWidth + 24, 34 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(QPen(on ? m_tone.border : kFilterLightBorder, 1));
        p.setBrush(on ? m_tone.fill : AppColors::surface);
        // The half-pixel inset puts the one-pixel pen on whole pixels, so the edge stays sharp and
        // is not clipped. The radius of 17 is half the height of 34, which makes the ends fully
        // round.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        const QColor ink = on ? m_tone.text : AppColors::ink;
        int x = 12;
        if (!m_icon.isEmpty()) {
            p.drawPixmap(
                    x,
                    (height() - 16) / 2,
                    KitIcon::pixmap(
                            m_icon, on ? m_tone.text : AppColors::muted, 16, devicePixelRatioF()));
            x += 22;
        }
        p.setPen(ink);
        p.setFont(font());
        // The box caps a chip at its own width, so a long category name can get less room than it
        // asked for and is cut with an ellipsis. In a chip 300 wide with an icon, x is 34 and the
        // text gets 300 - 34 - 12 = 254.
        p.drawText(QRect(x, 0, width() - x - 12, height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - 12));
    }

private:
    // Kept apart from the widget's font, which the application style sheet sets for buttons.
    const QFont m_font = KitText::font(AppTextStyle::labelLarge, QFont::DemiBold);
    QString m_icon;
    FilterChipTone m_tone;
};

// One sort order: its tinted icon, title and subtitle, and a check mark while selected.
class SortOptionCard final : public QAbstractButton
{
public:
    SortOptionCard(const ProductFilterSortDialog::SortOption &option, QWidget *parent)
        : QAbstractButton(parent)
        , m_option(option)
    {
        setText(option.title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The class gives no size hint of its own, so this fixed height is what
        // FilterWrapBox::place() finds, through minimumHeight(). Without it the cards would get no
        // usable height.
        setFixedHeight(kSortCardHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const qreal pen = on ? 1.5 : 1.0;
        p.setPen(QPen(on ? AppColors::primary : kFilterLightBorder, pen));
        p.setBrush(on ? AppColors::primaryContainer : AppColors::surface);
        // Insetting by half the pen keeps the whole stroke inside the widget for either thickness:
        // 0.75 when selected, 0.5 otherwise.
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);

        const QRect square(12, (height() - 32) / 2, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(m_option.accent, 0.12));
        p.drawRoundedRect(square, 8, 8);
        p.drawPixmap(square.left() + 7,
                     square.top() + 7,
                     KitIcon::pixmap(m_option.icon, m_option.accent, 18, devicePixelRatioF()));

        // QRect::right() is left + width - 1, here 43, so adding 11 starts the text at 54, ten
        // pixels after the square. The 36 taken off on the right covers the mark, which starts 32
        // from the edge, and a gap of 4.
        const int textLeft = square.right() + 11;
        const int textWidth = width() - textLeft - 36;
        // A long title shrinks a little before it is cut.
        const QFont title = KitText::shrunkToFit(
                KitText::font(AppTextStyle::bodyMedium, on ? QFont::Bold : QFont::DemiBold),
                m_option.title,
                textWidth,
                0.82);
        const QFont subtitle = KitText::font(AppTextStyle::bodySmall);
        const QFontMetrics tm(title);
        const QFontMetrics sm(subtitle);
        // Centres the two lines as one block with 2 pixels between them. With line heights of 18
        // and 16 in a card of 60, the block starts at (60 - 18 - 16 - 2) / 2 = 12.
        const int top = (height() - tm.height() - sm.height() - 2) / 2;
        p.setFont(title);
        p.setPen(on ? AppColors::primary : AppColors::ink);
        p.drawText(QRect(textLeft, top, textWidth, tm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(m_option.title, Qt::ElideRight, textWidth));
        p.setFont(subtitle);
        p.setPen(AppColors::muted);
        p.drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(m_option.subtitle, Qt::ElideRight, textWidth));

        const QRect mark(width() - 32, (height() - 20) / 2, 20, 20);
        if (on) {
            p.drawPixmap(mark.topLeft(),
                         KitIcon::pixmap(QStringLiteral("check_circle"),
                                         AppColors::primary,
                                         20,
                                         devicePixelRatioF()));
        } else {
            // An unselected card shows an empty ring in the same spot, so the text keeps its width
            // and does not move when the selection changes.
            p.setPen(QPen(AppColors::hint, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(mark).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

private:
    ProductFilterSortDialog::SortOption m_option;
};

// Places its children left to right and wraps them onto further rows: chips at their own
// width, or (with `columnsFor`) equal columns of fixed-height cards.
class FilterWrapBox final : public QWidget
{
public:
    using Columns = std::function<int(int width)>;

    FilterWrapBox(int gap, Columns columnsFor, QWidget *parent)
        : QWidget(parent)
        , m_gap(gap)
        , m_columnsFor(std::move(columnsFor))
    {
        // The parent layout has to ask for the height at the width it really gives, because a
        // narrower box wraps into more rows. Without the flag it would rely on sizeHint(), which
        // assumes a width of 360.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // `child` is one of the box's own children.
    void add(QWidget *child) { m_items.append(child); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // At the assumed width of 360 the sort box falls into one column, so its six cards ask for 6 *
    // 60 + 5 * 10 = 410.
    QSize sizeHint() const override { return { 360, place(360, false) }; }
    QSize minimumSizeHint() const override { return { 120, 0 }; }

protected:
    // Children are moved only here. One added after the box already has its size stays unplaced
    // until the next resize, so the dialog fills the boxes while it is being built.
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Lays the children out in `width` (moving them when `apply`) and returns the height used.
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        // Zero columns means chips at their own width. With a column function the result is raised
        // to at least 1, which also keeps the division below from dividing by zero.
        const int columns = m_columnsFor ? qMax(1, m_columnsFor(width)) : 0;
        // The gaps are taken off before dividing: at width 480 with a gap of 10, two columns are
        // (480 - 10) / 2 = 235 each. Rounding down means a row never exceeds the box, at the cost
        // of a spare pixel on odd remainders.
        const int columnWidth = columns ? (width - (columns - 1) * m_gap) / columns : 0;
        for (QWidget *item : m_items) {
            const QSize hint = item->sizeHint();
            const int w = columns ? columnWidth : qMin(hint.width(), width);
            const int h = columns ? qMax(item->minimumHeight(), hint.height()) : hint.height();
            // The test on x keeps the first item of a row where it is, so no empty row can arise.
            // With chips 100, 120 and 90 wide, a gap of 8 and a width of 300, the third would end
            // at 236 + 90 = 326 and moves to y = 34 + 8 = 42, giving a total height of 76.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(x, y, w, h);
            x += w + m_gap;
            rowHeight = qMax(rowHeight, h);
        }
        return m_items.isEmpty() ? 0 : y + rowHeight;
    }

    int m_gap;
    Columns m_columnsFor;
    // Kept in the order added, which is the placing order. The box owns the widgets as their
    // parent, not through this list.
    QList<QWidget *> m_items;
};

QWidget *filterSectionHeader(const QString &icon, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 2);
    layout->setSpacing(8);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 18, row->devicePixelRatioF()));
    layout->addWidget(glyph);
    layout->addWidget(KitText::label(
            text, KitText::font(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink, row));
    layout->addStretch(1);
    return row;
}

} // namespace

// The order is both the display order and the link to m_sortCards: sortCard() and refresh() match
// options and cards by index. The "name_asc" entry must stay, since refresh() falls back to that
// key when none is chosen.
const QList<ProductFilterSortDialog::SortOption> &ProductFilterSortDialog::sortOptions()
{
    static const QList<SortOption> options {
        { QStringLiteral("best_selling"),
          QStringLiteral("En Çok Satanlar"),
          QStringLiteral("En popüler ürünler ilk sırada"),
          QStringLiteral("flame"),
          QColor(0xEA, 0x58, 0x0C) },
        { QStringLiteral("category"),
          QStringLiteral("Kategoriye Göre"),
          QStringLiteral("Kategori sırasına göre diz"),
          QStringLiteral("category"),
          QColor(0x25, 0x63, 0xEB) },
        { QStringLiteral("name_asc"),
          QStringLiteral("Ürün Adı (A → Z)"),
          QStringLiteral("Alfabetik sıralama"),
          QStringLiteral("sort_alpha"),
          QColor(0x08, 0x6B, 0x48) },
        { QStringLiteral("name_desc"),
          QStringLiteral("Ürün Adı (Z → A)"),
          QStringLiteral("Ters alfabetik sıralama"),
          QStringLiteral("sort_alpha"),
          QColor(0x47, 0x55, 0x69) },
        { QStringLiteral("price_asc"),
          QStringLiteral("Fiyat: Düşükten Yükseğe"),
          QStringLiteral("En ucuzdan en pahalıya"),
          QStringLiteral("arrow_up"),
          QColor(0x05, 0x96, 0x69) },
        { QStringLiteral("price_desc"),
          QStringLiteral("Fiyat: Yüksekten Düşüğe"),
          QStringLiteral("En pahalıdan en ucuza"),
          QStringLiteral("arrow_down"),
          QColor(0xD9, 0x77, 0x06) },
    };
    return options;
}

int ProductFilterSortDialog::sortColumnsForWidth(int width)
{
    // At 380 the cards still stand in one column; at 381 there are two of (381 - 10) / 2 = 185.
    return width > 380 ? 2 : 1;
}

ProductFilterSortDialog::ProductFilterSortDialog(const QStringList &categories,
                                                 const ProductFilterChoice &initial,
                                                 ApplyAction onApply,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_selection(initial)
    , m_categories(categories)
    , m_onApply(std::move(onApply))
{
    setObjectName(QStringLiteral("productFilterSortDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto *titleBar = new QWidget(this);
    auto *title = new QHBoxLayout(titleBar);
    title->setContentsMargins(20, 16, 12, 14);
    title->setSpacing(12);
    auto *iconBox = new QLabel(titleBar);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(
            KitIcon::pixmap(QStringLiteral("tune"), AppColors::primary, 20, devicePixelRatioF()));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                   .arg(AppColors::primaryContainer.name()));
    title->addWidget(iconBox);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(KitText::label(QStringLiteral("Sıralama ve Filtreleme"),
                                     KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                     AppColors::ink,
                                     titleBar));
    titles->addWidget(KitText::label(QStringLiteral("Ürün sıralama ve kategori filtreleri"),
                                     KitText::font(AppTextStyle::bodySmall),
                                     AppColors::muted,
                                     titleBar));
    title->addLayout(titles, 1);
    m_close = KitIcon::closeButton(titleBar,
                                   AppColors::muted,
                                   QStringLiteral("productFilterClose"),
                                   QStringLiteral("Kapat"));
    title->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(titleBar);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kFilterLightBorder.name()));
    column->addWidget(line);

    // Body.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so the boxes wrap to fit and only vertical
    // scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("productFilterBody"));
    // The selector limits the white background to the body itself; a bare rule would pass down to
    // the chips and labels inside.
    body->setStyleSheet(QStringLiteral("#productFilterBody { background: white; }"));
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(20, 12, 20, 16);
    sections->setSpacing(10);

    sections->addWidget(filterSectionHeader(
            QStringLiteral("sort_alpha"), QStringLiteral("Sıralama Ölçütü"), body));
    auto *cards
            = new FilterWrapBox(kFilterGap, &ProductFilterSortDialog::sortColumnsForWidth, body);
    for (const SortOption &option : sortOptions()) {
        auto *card = new SortOptionCard(option, cards);
        card->setObjectName(QStringLiteral("sortCard_") + option.key);
        cards->add(card);
        m_sortCards.append(card);
        connect(card, &QAbstractButton::clicked, this, [this, key = option.key] {
            m_selection.sortBy = key;
            refresh();
        });
    }
    m_sortSection = cards;
    sections->addWidget(cards);

    sections->addSpacing(6);
    sections->addWidget(filterSectionHeader(
            QStringLiteral("category"), QStringLiteral("Kategoriye Göre Filtrele"), body));
    auto *categoryBox = new FilterWrapBox(kChipGap, {}, body);
    auto *allCategories
            = new FilterChoiceChip(kFilterAll, QStringLiteral("grid"), kFilledGreen, categoryBox);
    // This chip goes in before the named ones, so the chip of category i is at index i + 1, which
    // refresh() counts on.
    categoryBox->add(allCategories);
    m_categoryChips.append(allCategories);
    connect(allCategories, &QAbstractButton::clicked, this, [this] {
        m_selection.category.reset();
        refresh();
    });
    for (const QString &name : categories) {
        auto *chip = new FilterChoiceChip(name, QStringLiteral("label"), kFilledGreen, categoryBox);
        categoryBox->add(chip);
        m_categoryChips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, name] {
            // A second click on the chosen category removes the filter, and refresh() then checks
            // the first chip instead. An unset category equals no name, so the first click always
            // selects.
            if (m_selection.category == name)
                m_selection.category.reset();
            else
                m_selection.category = name;
            refresh();
        });
    }
    sections->addWidget(categoryBox);

    sections->addSpacing(6);
    sections->addWidget(
            filterSectionHeader(QStringLiteral("inventory"), QStringLiteral("Stok Durumu"), body));
    auto *stockBox = new FilterWrapBox(kChipGap, {}, body);
    // The order is fixed: refresh() addresses these three chips as 0, 1 and 2. An unset value
    // stands for no stock filter.
    const QList<std::pair<QString, std::optional<QString>>> stocks {
        { kFilterAll, std::nullopt },
        { QStringLiteral("Sadece Stokta"), kStockInStock },
        { QStringLiteral("Kritik Stok"), kStockCritical },
    };
    for (const auto &stock : stocks) {
        const std::optional<QString> value = stock.second;
        auto *chip = new FilterChoiceChip(
                stock.first, {}, value == kStockCritical ? kCriticalYellow : kLightGreen, stockBox);
        stockBox->add(chip);
        m_stockChips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            m_selection.stockFilter = value;
            refresh();
        });
    }
    sections->addWidget(stockBox);
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Footer.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("productFilterFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("#productFilterFooter { background: %1; border-top: 1px "
                                         "solid %2; }")
                                  .arg(kFilterFooterBand.name(), kFilterLightBorder.name()));
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(8);
    m_reset = new QPushButton(KitIcon::icon(QStringLiteral("refresh"), AppColors::error, 18),
                              QStringLiteral("Sıfırla"),
                              footer);
    m_reset->setProperty("kind", QStringLiteral("text"));
    m_reset->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::error.name()));
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), footer);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    buttons->addWidget(m_cancel);
    m_apply = new QPushButton(KitIcon::icon(QStringLiteral("check"), Qt::white, 18),
                              QStringLiteral("Uygula"),
                              footer);
    buttons->addWidget(m_apply);
    column->addWidget(footer);

    connect(m_reset, &QPushButton::clicked, this, [this] { resetFilters(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(false); });
    connect(m_close, &QToolButton::clicked, this, [this] { closeDialog(false); });
    connect(m_apply, &QPushButton::clicked, this, [this] { applyAndClose(); });
    // Has to come last, because refresh() indexes into all three widget lists and uses m_reset,
    // which must exist by then.
    refresh();
}

// Returns null for a key that is not among the sort options.
QAbstractButton *ProductFilterSortDialog::sortCard(const QString &key) const
{
    const QList<SortOption> &options = sortOptions();
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].key == key)
            return m_sortCards[i];
    }
    return nullptr;
}

void ProductFilterSortDialog::refresh()
{
    const QList<SortOption> &options = sortOptions();
    // No key sorts by name ascending, so that card stands for it.
    const QString sortInForce = m_selection.sortBy.value_or(QStringLiteral("name_asc"));
    for (int i = 0; i < options.size(); ++i)
        m_sortCards[i]->setChecked(options[i].key == sortInForce);

    // A stored category that is missing from the list leaves all category chips unchecked, yet it
    // stays in the selection and is passed on by apply unless the user picks another or resets.
    m_categoryChips[0]->setChecked(!m_selection.category || *m_selection.category == kFilterAll);
    for (int i = 0; i < m_categories.size(); ++i)
        m_categoryChips[i + 1]->setChecked(m_selection.category == m_categories[i]);

    m_stockChips[0]->setChecked(!m_selection.stockFilter);
    m_stockChips[1]->setChecked(m_selection.stockFilter == kStockInStock);
    m_stockChips[2]->setChecked(m_selection.stockFilter == kStockCritical);

    m_reset->setVisible(m_selection != ProductFilterChoice {});
}

void ProductFilterSortDialog::applyAndClose()
{
    // The choice is handed over before the overlay is told to finish. Without an action the dialog
    // just closes as accepted.
    if (m_onApply)
        m_onApply(m_selection);
    closeDialog(true);
}

void ProductFilterSortDialog::resetFilters()
{
    // Clears only the working copy and leaves the dialog open: the reset takes effect on apply,
    // and cancelling drops it.
    m_selection = {};
    refresh();
}

void ProductFilterSortDialog::closeDialog(bool accepted)
{
    // Outside an overlay there is nothing to finish, and the call does nothing.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

// The list, the choice and the action are taken by value because a coroutine outlives the call
// that started it, and references to the caller's temporaries would dangle after the first
// suspension. The result of the overlay is not passed on, so a caller learns of the choice only
// through `onApply`.
QCoro::Task<> ProductFilterSortDialog::show(QWidget *host,
                                            QStringList categories,
                                            ProductFilterChoice initial,
                                            ApplyAction onApply)
{
    auto *content = new ProductFilterSortDialog(categories, initial, std::move(onApply));
    OverlayDialogOptions options;
    // At the full card width of 520, the body's margins of 20 on each side leave 480 for the sort
    // cards, enough for two columns.
    options.maxCardSize = { 520, 680 };
    options.margin = 20;
    options.verticalMargin = 24;
    co_await OverlayDialog::show(host, content, options);
}

QCoro::Task<> ProductFilterSortDialog::showForSettings(QWidget *host,
                                                       Container &container,
                                                       QStringList categories,
                                                       ProductFilterSettings settings)
{
    // The state is read once, on opening. If a provider changes while the dialog is open, the
    // dialog does not follow, and apply overwrites that change.
    const ProductFilterChoice initial { container.read(settings.category)->state(),
                                        container.read(settings.sortBy)->state(),
                                        container.read(settings.stockFilter)->state() };
    // The providers outlive the dialog, so the action may write to them whenever it runs.
    co_await show(
            host, categories, initial, [&container, settings](const ProductFilterChoice &choice) {
                // All three are written on each apply, unset values included, so a reset followed
                // by apply clears every filter. The settings are captured by value, while the
                // container is captured by reference and has to stay alive until the dialog is
                // gone.
                container.read(settings.category)->setState(choice.category);
                container.read(settings.sortBy)->setState(choice.sortBy);
                container.read(settings.stockFilter)->setState(choice.stockFilter);
            });
}

} // namespace korvane
