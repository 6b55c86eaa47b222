/*
 * Draws the warehouses tab as summary figures above one card per warehouse, fed by
 * warehousesProvider. The constructor listens to that provider, and each notification runs
 * render(), which throws the old widget tree away and builds a new one for the error, loading or
 * loaded state. Cards and menu entries hold copies of the record they were built from and pass
 * them to the dialogs, which run as detached coroutines. Nothing here edits the list itself: a
 * change becomes visible when the provider notifies again. The card view has no layout and places
 * its children by hand, so its height calculation and its placement must follow the same
 * arithmetic.
 */
#include "presentation/pages/hazelnut/warehouses_tab_view.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/pages/hazelnut/hazelnut_elided_label.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/warehouse_dialogs.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// The header's isGrid() repeats this 700 as a literal, so the two have to change together.
constexpr int kTabGridFromWidth = 700;
// An upper bound for a cell: columnsFor() adds columns until the cells are no wider than this.
constexpr int kTabMaxCellWidth = 460;
// Grid cells get exactly this height whatever the card's own size hint says, so anything added to
// buildCard() has to fit into it.
constexpr int kTabCellHeight = 180;
constexpr int kTabGridSpacing = 14;
constexpr int kTabColumnSpacing = 12;

const QColor kTabStockGreen { 0x08, 0x6B, 0x48 };
const QColor kTabNearBlack { 0x19, 0x23, 0x1F };
const QColor kTabAmber { 0xB8, 0x87, 0x0E };


// Captions under or above a figure share this style in the summary and on the cards; the label
// belongs to `parent`.
QLabel *warehousesTabFigureLabel(const QString &text, QWidget *parent)
{
    QLabel *l = KitText::label(text, AppTextStyle::bodySmall, parent);
    KitText::setColor(l, AppColors::muted);
    return l;
}

} // namespace

// Weights each rendiment by the stock it applies to: 1000 kg at 50 and 3000 kg at 54 give (50000 +
// 162000) / 4000 = 53, not the plain mean of 52. A warehouse without stock leaves the average
// alone but still counts as one.
WarehousesTabView::Summary WarehousesTabView::summarize(const QList<WarehouseEntity> &warehouses)
{
    Summary s;
    double weighted = 0.0;
    for (const WarehouseEntity &w : warehouses) {
        s.totalStockKg += w.currentStockKg;
        weighted += w.currentStockKg * w.averageRendiment;
    }
    s.count = int(warehouses.size());
    // Without stock there is nothing to divide by, so the average falls back to the same 50 that
    // Summary starts with.
    s.averageRendiment = s.totalStockKg > 0 ? weighted / s.totalStockKg : 50.0;
    return s;
}

// Expects a ratio already within 0..1, as fillOf() returns it; it is neither checked nor clamped
// here. The dynamic properties mirror the two values for lookups from outside, while painting uses
// the members, so setting a property later does not alter the bar.
WarehouseCapacityBar::WarehouseCapacityBar(double ratio, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_ratio(ratio)
    , m_color(std::move(color))
{
    setObjectName(QStringLiteral("capacityBar"));
    setProperty("fillRatio", ratio);
    // Reads the member because `color` has been moved from by now.
    setProperty("barColor", m_color);
    setFixedHeight(6);
}

// Paints the full track first and the filled part over it from the left: at a ratio of 0.25 a bar
// 200 wide gets 50 pixels of colour. The radius of 3 is half the fixed height of 6, which makes
// the ends round.
void WarehouseCapacityBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = rect();
    p.setBrush(QColor(0xE5, 0xE9, 0xE6));
    p.drawRoundedRect(track, 3, 3);
    QRectF fill = track;
    fill.setWidth(track.width() * m_ratio);
    p.setBrush(m_color);
    p.drawRoundedRect(fill, 3, 3);
}

std::optional<WarehousesTabView::Fill> WarehousesTabView::fillOf(const WarehouseEntity &warehouse)
{
    // Written as a negated comparison so that a NaN capacity counts as no capacity too, along with
    // zero and negative ones; the division below then has a positive divisor.
    if (!(warehouse.capacityKg > 0))
        return std::nullopt;
    // An overfull warehouse, say 1200 kg in 1000, is held at 1.0 and so gets a full bar in the
    // error colour. The limits below are exclusive: 900 kg in 1000 is exactly 0.9 and still takes
    // the secondary colour.
    const double ratio = std::clamp(warehouse.currentStockKg / warehouse.capacityKg, 0.0, 1.0);
    QColor color = AppColors::primary;
    if (ratio > 0.9)
        color = AppColors::error;
    else if (ratio > 0.7)
        color = AppColors::secondary;
    return Fill { ratio, color };
}

WarehousesTabView::WarehousesTabView(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("warehousesTab"));
    m_stack = new QStackedLayout(this);
    m_container.listen(warehousesProvider, this, [this] { render(); });
    // Renders once directly, so that the tab has content before the first notification arrives.
    render();
}

void WarehousesTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list is read afresh each time the tab comes back, as another workstation may have
    // changed it meanwhile.
    if (m_shownOnce)
        m_container.invalidate(warehousesProvider);
    // Set after the test, so the first show keeps the value the constructor has already asked for
    // and later ones invalidate it. Qt may also send a show event when a minimised window is
    // restored, which then refreshes the list as well.
    m_shownOnce = true;
}

// Rebuilds the whole content from the provider's present state. The new tree is complete before
// the old one is taken out, and the members are updated along the way, so cards() and warehouses()
// match what is on screen when this returns.
void WarehousesTabView::render()
{
    const auto value = m_container.read(warehousesProvider);
    QWidget *content = nullptr;
    // The old view goes away with the old content, so the pointer is cleared first and set again
    // just in the branch that builds cards. Callers of cards() must expect null while loading,
    // after an error and for an empty list.
    m_cards = nullptr;
    // The error page needs a state without a value. If a state carries both a value and an error,
    // the last branch runs and the known warehouses stay on screen.
    if (!value->hasValue() && value->hasError()) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        QLabel *error = KitText::label(QStringLiteral("Depolar yüklenemedi: ") + value->error().message,
                                       AppTextStyle::bodyMedium, box);
        error->setObjectName(QStringLiteral("warehousesError"));
        KitText::setColor(error, AppColors::error);
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        layout->addWidget(error, 0, Qt::AlignCenter);
        m_warehouses.clear();
        content = box;
    } else if (!value->hasValue()) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(new CircularProgress(AppColors::primary, 32, box), 0, Qt::AlignCenter);
        m_warehouses.clear();
        content = box;
    } else {
        m_warehouses = value->value();
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("warehousesBody"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 16, 16, 24);
        column->setSpacing(16);
        // Built before the test for an empty list, so the figures and the add button are there
        // without any warehouse too, with zero stock and the fallback average.
        column->addWidget(buildSummary(summarize(m_warehouses)));
        if (m_warehouses.isEmpty()) {
            auto *empty = new QWidget(body);
            empty->setObjectName(QStringLiteral("warehousesEmpty"));
            auto *emptyColumn = new QVBoxLayout(empty);
            emptyColumn->setContentsMargins(0, 48, 0, 0);
            emptyColumn->setSpacing(12);
            auto *icon = new QLabel(empty);
            // Rendered at a fixed ratio of 2.0 rather than the widget's own; setScaledContents()
            // then fits the pixmap to the 72 pixel label.
            icon->setPixmap(KitIcon::pixmap(QStringLiteral("warehouse"), AppColors::hint, 72, 2.0));
            icon->setFixedSize(72, 72);
            icon->setScaledContents(true);
            emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
            QLabel *text = KitText::label(QStringLiteral("Kayıtlı depo bulunamadı."),
                                          AppTextStyle::bodyLarge, empty);
            KitText::setColor(text, AppColors::muted);
            emptyColumn->addWidget(text, 0, Qt::AlignHCenter);
            auto *first = new QPushButton(QStringLiteral("İlk Depoyu Oluştur"), empty);
            first->setObjectName(QStringLiteral("firstWarehouseButton"));
            first->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
            first->setMinimumHeight(40);
            connect(first, &QPushButton::clicked, this, [this] { openAddDialog(); });
            emptyColumn->addWidget(first, 0, Qt::AlignHCenter);
            column->addWidget(empty);
        } else {
            m_cards = new WarehouseCardsView(body);
            // All cards are added before the view enters the column, so the first resize event
            // finds them complete and places them together.
            for (const WarehouseEntity &w : m_warehouses)
                m_cards->addCard(buildCard(w));
            column->addWidget(m_cards);
        }
        // Takes up the spare height when the viewport is taller than the list, which keeps the
        // summary and cards at the top.
        column->addStretch(1);
        content = KitScrollArea::vertical(body, AppColors::pageBackground);
    }
    if (m_content) {
        // A refresh may come from a handler inside the old content, so it goes later; out of
        // the tab at once.
        m_stack->removeWidget(m_content);
        m_content->hide();
        // Once detached, the old tree is no longer among the tab's children, so a findChild() by
        // object name cannot return a widget that is waiting for deletion. It also has no owner
        // from here on, which is why deleteLater() must follow.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    // Adding to the stack makes the tab the parent of the content, which was built without one.
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

// Returns a widget without a parent; the column it is added to takes it over. The nesting is bar,
// surface, inner line, and inside the line the wrapping figures beside the button.
QWidget *WarehousesTabView::buildSummary(const Summary &summary)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("warehousesSummary"));
    auto *inner = new QWidget;
    auto *line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    // The figures wrap on narrow screens instead of widening the tab; the button keeps the
    // right end.
    auto *figures = new QWidget(inner);
    auto *row = new KitFlowLayout(figures, 16);
    // Builds one figure: tinted icon, value and caption. `name` becomes the object name of the
    // value label, so the number can be found without relying on its text. The reference captures
    // are fine because the lambda is called within this function and not stored.
    const auto figure = [&](const QString &icon, const QColor &color, const QString &value,
                            const QString &label, const QString &name) {
        auto *box = new QWidget(figures);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *iconLabel = new QLabel(box);
        iconLabel->setFixedSize(38, 38);
        iconLabel->setAlignment(Qt::AlignCenter);
        // An alpha of 28 out of 255 is about 11 percent. HexArgb is needed to carry it into the
        // style sheet: the green becomes #1c086b48, whereas the default name() would drop the
        // alpha and put the icon on a ground of its own colour.
        QColor tint = color;
        tint.setAlpha(28);
        iconLabel->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                         .arg(tint.name(QColor::HexArgb)));
        iconLabel->setPixmap(KitIcon::pixmap(icon, color, 20, devicePixelRatioF()));
        h->addWidget(iconLabel);
        auto *v = new QVBoxLayout;
        v->setSpacing(0);
        QLabel *valueLabel = KitText::label(
                value, KitText::font(AppTextStyle::titleMedium, QFont::Bold), color, box);
        valueLabel->setObjectName(name);
        v->addWidget(valueLabel);
        v->addWidget(warehousesTabFigureLabel(label, box));
        h->addLayout(v);
        row->addWidget(box);
    };
    figure(QStringLiteral("inventory"), kTabStockGreen, HazelnutFormats::kgWithUnit(summary.totalStockKg),
           QStringLiteral("Toplam Fiziksel Stok"), QStringLiteral("summaryStock"));
    figure(QStringLiteral("pie_chart"), kTabNearBlack, HazelnutFormats::rendiment(summary.averageRendiment),
           QStringLiteral("Genel Ort. Randıman"), QStringLiteral("summaryRendiment"));
    figure(QStringLiteral("warehouse"), kTabAmber, QString::number(summary.count) + QStringLiteral(" Depo"),
           QStringLiteral("Aktif Depo Sayısı"), QStringLiteral("summaryCount"));
    auto *add = new QPushButton(QStringLiteral("Yeni Depo Ekle"), inner);
    add->setObjectName(QStringLiteral("addWarehouseButton"));
    add->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
    add->setMinimumHeight(40);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { openAddDialog(); });
    // The stretch gives the figures all the width the button leaves, and the flow layout breaks
    // into lines within it.
    line->addWidget(figures, 1);
    line->addWidget(add, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *surface = new KorvaneSurface(inner, QMargins(16, 12, 16, 12), bar);
    auto *outer = new QVBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    return bar;
}

// Returns a card without a parent, which addCard() takes over. `w` refers to an element of
// m_warehouses, a list the next render replaces, so every handler connected here has to copy what
// it needs instead of keeping the reference.
QWidget *WarehousesTabView::buildCard(const WarehouseEntity &w)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(inner);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                .arg(AppColors::primaryContainer.name()));
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("warehouse"), AppColors::primary, 20,
                                    devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new HazelnutElidedLabel(w.name, inner);
    name->setFont(KitText::font(AppTextStyle::titleSmall, QFont::Bold));
    KitText::setColor(name, AppColors::ink);
    name->setObjectName(QStringLiteral("cardName"));
    names->addWidget(name);
    // A location of nothing but spaces counts as missing and adds no empty line; otherwise the
    // text is shown as stored, untrimmed.
    if (w.location && !w.location->trimmed().isEmpty()) {
        QLabel *location = warehousesTabFigureLabel(*w.location, inner);
        location->setObjectName(QStringLiteral("cardLocation"));
        // With the width ignored, a long location cannot push the card wider than its cell.
        location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(location);
    }
    header->addLayout(names, 1);
    auto *details = new QPushButton(QStringLiteral("Depo Detayı"), inner);
    details->setObjectName(QStringLiteral("detailsButton"));
    details->setProperty("kind", QStringLiteral("text"));
    // Mirrors the button so that the arrow stands after the text instead of before it.
    details->setLayoutDirection(Qt::RightToLeft);
    details->setIcon(KitIcon::icon(QStringLiteral("arrow_forward"), AppColors::primary, 16));
    details->setCursor(Qt::PointingHandCursor);
    connect(details, &QPushButton::clicked, this, [this, id = w.id] { Q_EMIT detailsRequested(id); });
    header->addWidget(details, 0, Qt::AlignTop);
    auto *more = new QToolButton(inner);
    more->setObjectName(QStringLiteral("actionsButton"));
    more->setToolTip(QStringLiteral("İşlemler"));
    more->setIcon(KitIcon::icon(QStringLiteral("more_vert"), AppColors::muted, 20));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu() below does not take ownership, so the button is made the menu's parent and both go
    // with the card.
    auto *menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("actionsMenu"));
    // Adds one menu entry that calls the given member function with this card's warehouse. `slot`
    // is a generic parameter for the pointer to member.
    const auto entry = [&](const QString &value, const QString &label, const QString &iconName,
                           const QColor &color, auto slot) {
        QAction *action = menu->addAction(KitIcon::icon(iconName, color, 18), label);
        action->setData(value);
        // Copies the record and the member pointer into the connection, since the action is
        // triggered long after buildCard() has returned.
        connect(action, &QAction::triggered, this, [this, w, slot] { (this->*slot)(w); });
    };
    entry(QStringLiteral("edit"), QStringLiteral("Depoyu Düzenle"), QStringLiteral("edit"),
          AppColors::ink, &WarehousesTabView::openEditDialog);
    entry(QStringLiteral("transfer"), QStringLiteral("Transfer Yap"), QStringLiteral("change"),
          QColor(0x19, 0x76, 0xD2), &WarehousesTabView::openTransferDialog);
    entry(QStringLiteral("dispatch"), QStringLiteral("Mal Çıkışı"), QStringLiteral("arrow_up"),
          AppColors::error, &WarehousesTabView::openDispatchDialog);
    menu->addSeparator();
    entry(QStringLiteral("delete"), QStringLiteral("Depoyu Sil"), QStringLiteral("trash"),
          AppColors::error, &WarehousesTabView::openDeleteDialog);
    more->setMenu(menu);
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(12);
    // Adds one caption and value pair; the equal stretch of 1 lets the three columns share the
    // width as evenly as their texts allow.
    const auto figure = [&](const QString &label, const QString &value, const QColor &color,
                            bool bold, const QString &objectName) {
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        v->addWidget(warehousesTabFigureLabel(label, inner));
        QLabel *valueLabel = KitText::label(
                value, KitText::font(AppTextStyle::bodyLarge, bold ? QFont::Bold : QFont::DemiBold),
                color, inner);
        valueLabel->setObjectName(objectName);
        v->addWidget(valueLabel);
        figures->addLayout(v, 1);
    };
    figure(QStringLiteral("Mevcut Stok"), HazelnutFormats::kgWithUnit(w.currentStockKg), kTabStockGreen,
           true, QStringLiteral("cardStock"));
    figure(QStringLiteral("Ort. Randıman"), HazelnutFormats::rendiment(w.averageRendiment),
           AppColors::ink, false, QStringLiteral("cardRendiment"));
    // The same test as in fillOf(), so a card that reads "Sınırsız" is also one without a bar.
    figure(QStringLiteral("Kapasite"),
           w.capacityKg > 0 ? HazelnutFormats::kgWithUnit(w.capacityKg) : QStringLiteral("Sınırsız"),
           AppColors::ink, false, QStringLiteral("cardCapacity"));
    column->addLayout(figures);
    if (const auto fill = fillOf(w))
        column->addWidget(new WarehouseCapacityBar(fill->ratio, fill->color, inner));
    // A grid cell can be taller than the content needs; the stretch takes the difference at the
    // bottom instead of letting the rows drift apart.
    column->addStretch(1);

    auto *card = new KorvaneSurface(inner, QMargins(16, 14, 12, 14));
    // The id in the object name makes each card findable by its warehouse, independent of its
    // position.
    card->setObjectName(QStringLiteral("warehouseCard:") + w.id);
    return card;
}

// Starts the coroutine and returns while the dialog may still be open, so code after a call must
// not assume that anything has been added yet. The string names the detached task.
void WarehousesTabView::openAddDialog()
{
    runDetached(WarehouseDialogs::showAddWarehouseDialog(HazelnutFormats::dialogHost(this),
                                                         m_container),
                QStringLiteral("showAddWarehouseDialog"));
}

// The dialog takes the record by value, so the coroutine keeps its own copy. That matters because
// a refresh during editing deletes the card, its menu and the record captured there.
void WarehousesTabView::openEditDialog(const WarehouseEntity &warehouse)
{
    runDetached(WarehouseDialogs::showEditWarehouseDialog(HazelnutFormats::dialogHost(this),
                                                          m_container, warehouse),
                QStringLiteral("showEditWarehouseDialog"));
}

// The given warehouse is the source of the transfer; its record is as old as the card it came
// from.
void WarehousesTabView::openTransferDialog(const WarehouseEntity &warehouse)
{
    runDetached(WarehouseDialogs::showTransferDialog(HazelnutFormats::dialogHost(this), m_container,
                                                     warehouse),
                QStringLiteral("showTransferDialog"));
}

void WarehousesTabView::openDispatchDialog(const WarehouseEntity &warehouse)
{
    runDetached(WarehouseDialogs::showDispatchDialog(HazelnutFormats::dialogHost(this), m_container,
                                                     warehouse),
                QStringLiteral("showDispatchDialog"));
}

// Leaves out the optional onDeleted callback: the card disappears through the provider's next
// notification, without further work here.
void WarehousesTabView::openDeleteDialog(const WarehouseEntity &warehouse)
{
    runDetached(WarehouseDialogs::showDeleteWarehouseDialog(HazelnutFormats::dialogHost(this),
                                                            m_container, warehouse),
                QStringLiteral("showDeleteWarehouseDialog"));
}

WarehouseCardsView::WarehouseCardsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("warehouseCards"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Takes ownership through the parent. Reparenting hides a widget, hence the show(). The card gets
// its place with the next resize event, not here; updateGeometry() just tells the surrounding
// layout that the wanted height has changed.
void WarehouseCardsView::addCard(QWidget *card)
{
    card->setParent(this);
    m_cards << card;
    card->show();
    updateGeometry();
}

// Finds the fewest columns whose cells stay within 460, which is (width + 14) / 474 rounded up. A
// width of 934 gives 2 columns of exactly 460, while 935 gives 3 of 302.
int WarehouseCardsView::columnsFor(int width)
{
    if (width < kTabGridFromWidth)
        return 1;
    // From 700 on the quotient is at least 2 by itself, (700 + 487) / 474 = 2; the lower bound
    // matters if the constants are changed.
    return std::max(2, (width + kTabGridSpacing + kTabMaxCellWidth + kTabGridSpacing - 1)
                               / (kTabMaxCellWidth + kTabGridSpacing));
}

// Must give the height that arrange() really uses, since arrange() sets the minimum height from
// it. An empty view returns early, as the gap terms would otherwise turn negative.
int WarehouseCardsView::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    if (width >= kTabGridFromWidth) {
        const int columns = columnsFor(width);
        // Rounds up so that a part-filled last row counts: 5 cards in 3 columns make (5 + 2) / 3 =
        // 2 rows, hence 2 * 180 + 14 = 374 pixels.
        const int rows = int((m_cards.size() + columns - 1) / columns);
        return rows * kTabCellHeight + (rows - 1) * kTabGridSpacing;
    }
    int height = 0;
    for (QWidget *card : m_cards)
        height += (card->hasHeightForWidth() ? card->heightForWidth(width)
                                             : card->sizeHint().height());
    return height + int(m_cards.size() - 1) * kTabColumnSpacing;
}

QSize WarehouseCardsView::sizeHint() const
{
    // Uses a nominal width of 360, which is below the grid limit, so the hint describes the single
    // column.
    return { 360, heightForWidth(360) };
}

void WarehouseCardsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Places the cards for the present width, row by row in the order they were added, and then fixes
// the height they need. It runs from the resize event alone.
void WarehouseCardsView::arrange()
{
    const int w = width();
    if (w >= kTabGridFromWidth) {
        const int columns = columnsFor(w);
        // The gaps come off before the division: 1000 wide with 3 columns gives (1000 - 28) / 3 =
        // 324. The few pixels lost to integer division stay free at the right edge.
        const int cell = std::min(kTabMaxCellWidth, (w - (columns - 1) * kTabGridSpacing) / columns);
        for (int i = 0; i < m_cards.size(); ++i) {
            const int r = i / columns;
            const int c = i % columns;
            m_cards[i]->setGeometry(c * (cell + kTabGridSpacing), r * (kTabCellHeight + kTabGridSpacing),
                                    cell, kTabCellHeight);
        }
    } else {
        int y = 0;
        for (QWidget *card : m_cards) {
            // Asks for the height in the same way as heightForWidth(); if the two differed, the
            // last card would be cut off or leave a gap.
            const int h = card->hasHeightForWidth() ? card->heightForWidth(w)
                                                    : card->sizeHint().height();
            card->setGeometry(0, y, w, h);
            y += h + kTabColumnSpacing;
        }
    }
    // The minimum height makes the surrounding layout grant the full list instead of squeezing it.
    // It is set only on a change, because setting it triggers another layout pass that can resize
    // this view and lead back here.
    const int needed = heightForWidth(w);
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

} // namespace korvane
