/*
 * Draws the recent orders and sales as two tabs over a list of tappable rows. setContent is the
 * one way in for data: it relabels the tabs, deletes the old rows and builds new ones for the
 * selected tab from freshly formatted strings. Rows and tabs paint themselves by hand, while an
 * order's amount and a row's pill are child widgets at the right edge. Clicks change nothing here;
 * they leave as signals carrying a tab index or a full id, and the view changes when setContent is
 * called again.
 */
#include "presentation/pages/home/home_feed.h"

#include "config/theme/app_colors.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/home/home_metrics.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace korvane {

// The lower-cased status is compared with English and Turkish keys in plain ASCII, so "SHIPPED"
// and "yolda" both give the purple "Yolda". An unknown or empty status falls through to the amber
// "Yeni", so the label is never empty.
OrderBadgeStyle orderCompactBadgeStyle(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("preparing") || s == QLatin1String("hazirlaniyor"))
        return { QStringLiteral("Hazırlanıyor"), HomeColors::blue() };
    if (s == QLatin1String("shipped") || s == QLatin1String("yolda"))
        return { QStringLiteral("Yolda"), HomeColors::purple() };
    if (s == QLatin1String("ready") || s == QLatin1String("hazir"))
        return { QStringLiteral("Hazır"), HomeColors::green() };
    if (s == QLatin1String("delivered") || s == QLatin1String("completed")
        || s == QLatin1String("teslim"))
        return { QStringLiteral("Teslim Edildi"), HomeColors::darkGreen() };
    if (s == QLatin1String("cancelled") || s == QLatin1String("iptal"))
        return { QStringLiteral("İptal"), HomeColors::red() };
    return { QStringLiteral("Yeni"), HomeColors::amber() };
}

// QString::toUpper ignores the locale, so "nakit" becomes "NAKIT" with a dotless I, not the
// Turkish "NAKİT".
QString feedPaymentPill(const QString &paymentMethod)
{
    return paymentMethod.toUpper();
}

// An invalid time gives an empty string, which leaves the rest of the row's detail line as it is.
QString feedTime(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// --- status pill ---------------------------------------------------------------------------

namespace {
// Shared by sizeHint and paintEvent, so that the measured width and the drawn parts stay in step.
constexpr int kHomeFeedPillPadH = 8;
constexpr int kHomeFeedPillPadV = 3;
constexpr int kHomeFeedPillDot = 6;
} // namespace

OrderCompactBadge::OrderCompactBadge(const QString &status, QWidget *parent)
    : QWidget(parent)
    , m_style(orderCompactBadgeStyle(status))
{
    setObjectName(QStringLiteral("orderCompactBadge"));
    // Set on the widget itself, because sizeHint measures with font() and paintEvent draws with
    // it; two different fonts would cut the label or leave a gap.
    setFont(KitText::font(AppTextStyle::labelSmall, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OrderCompactBadge::sizeHint() const
{
    // Width is 8 + 6 + 5 + label + 8, so a label of 40 pixels gives 67. The 5 is the gap after the
    // dot and is repeated in paintEvent; change both together.
    const QFontMetrics metrics(font());
    return { 2 * kHomeFeedPillPadH + kHomeFeedPillDot + 5 + metrics.horizontalAdvance(m_style.label),
             metrics.height() + 2 * kHomeFeedPillPadV };
}

void OrderCompactBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that a one-pixel outline centred on this edge stays inside the
    // widget instead of being half cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KitPainting::roundedBox(painter, box, box.height() / 2, AppColors::surface,
                            AppColors::withOpacity(m_style.color, 0.35));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.color);
    // Dividing by 2.0 keeps the half pixel: at a height of 21 the dot starts at 7.5 and stays
    // truly centred.
    painter.drawEllipse(QRectF(kHomeFeedPillPadH, (height() - kHomeFeedPillDot) / 2.0,
                               kHomeFeedPillDot, kHomeFeedPillDot));
    // Text is drawn with the pen, which was switched off for the dot, so it has to be set again.
    painter.setPen(m_style.color);
    painter.setFont(font());
    painter.drawText(rect().adjusted(kHomeFeedPillPadH + kHomeFeedPillDot + 5, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, m_style.label);
}

// --- tabs ----------------------------------------------------------------------------------

FeedTabButton::FeedTabButton(const QString &label, const QString &icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Ignored lets the layout set the width whatever the hint says, so a long label cannot widen
    // the feed; it is elided in paintEvent instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FeedTabButton::setSelected(bool selected)
{
    // A repaint is enough on a change: the bold label is wider, but sizeHint is constant, so the
    // layout is not affected.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void FeedTabButton::setLabel(const QString &label)
{
    setText(label);
    update();
}

QSize FeedTabButton::sizeHint() const
{
    return { 120, 40 };
}

void FeedTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        // A soft shadow under the tile, drawn here: an effect would be clipped by the strip.
        KitPainting::roundedBox(painter, QRectF(rect()).adjusted(1, 2, -1, 0), 9,
                                AppColors::withOpacity(AppColors::ink, 0.06));
        // Drawn after the shadow and ending 1.5 pixels above the bottom, so that just a thin edge
        // of the shadow shows below the tile.
        KitPainting::roundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), 9,
                                AppColors::surface, HomeColors::border());
    }
    // The label is measured with the same weight it is drawn in, as bold text needs more room
    // before it is elided.
    const QFont font = KitText::font(AppTextStyle::labelLarge,
                                     m_selected ? QFont::Bold : QFont::Normal);
    const QFontMetrics metrics(font);
    const int iconSize = 18;
    const int gap = 8;
    // Room for the label after 8 pixels on either side, the icon and the gap: a tab 160 wide
    // leaves 160 - 16 - 18 - 8 = 118.
    const int available = width() - 16 - iconSize - gap;
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const int blockWidth = iconSize + gap + metrics.horizontalAdvance(shown);
    // Icon and label are centred as one block, using the elided text. With 82 pixels of text in a
    // tab of 160, the block is 108 wide, the icon starts at 26 and the label at 52.
    const int left = (width() - blockWidth) / 2;
    const QColor iconColor = m_selected ? HomeColors::green() : HomeColors::grey();
    painter.drawPixmap(left, (height() - iconSize) / 2,
                       KitIcon::pixmap(m_icon, iconColor, iconSize, devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(m_selected ? HomeColors::ink() : HomeColors::grey());
    painter.drawText(QRect(left + iconSize + gap, 0, width() - left - iconSize - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// --- rows ----------------------------------------------------------------------------------

namespace {
constexpr int kHomeFeedRowHeight = 64;
constexpr int kHomeFeedTile = 40;
} // namespace

// The trailing widget may be null. Otherwise the row becomes its parent, so it is deleted with the
// row and callers can pass one made without a parent.
FeedRow::FeedRow(QString icon, QString title, QString tag, QString detail, QWidget *trailing,
                 QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_title(std::move(title))
    , m_tag(std::move(tag))
    , m_detail(std::move(detail))
    , m_trailing(trailing)
{
    setObjectName(QStringLiteral("feedRow"));
    // Reads the member, since the parameter of that name has already been moved from.
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (m_trailing) {
        m_trailing->setParent(this);
        // Mouse events over the trailing part and its children go to the row beneath, so a tap on
        // the amount or the pill counts as a tap on the row.
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize FeedRow::sizeHint() const
{
    return { 320, kHomeFeedRowHeight };
}

// No layout manages the trailing part; it is placed here at its size hint, flush right and
// centred. In a row of 400 by 64, a part of 90 by 38 lands at x 310, y 13. A hint that changes
// later takes effect at the next resize.
void FeedRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(width() - size.width(), (height() - size.height()) / 2,
                                size.width(), size.height());
    }
}

void FeedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::primary, 0.05));
    const QRectF tile(0, (height() - kHomeFeedTile) / 2.0, kHomeFeedTile, kHomeFeedTile);
    KitPainting::roundedBox(painter, tile, 10, AppColors::pageBackground, HomeColors::border());
    const int iconSize = 20;
    painter.drawPixmap(QPointF(tile.center().x() - iconSize / 2.0, tile.center().y() - iconSize / 2.0),
                       KitIcon::pixmap(m_icon, HomeColors::grey(), iconSize, devicePixelRatioF()));

    const int left = kHomeFeedTile + 12;
    const int trailingWidth = m_trailing ? m_trailing->sizeHint().width() + 12 : 0;
    // What is left between the icon tile and the trailing part: with a row of 400 and a trailing
    // part of 90, 400 - 52 - 102 = 246. It uses the same size hint as resizeEvent, so the text
    // ends 12 pixels before that part. The lower bound of 0 covers very narrow rows.
    const int middleWidth = std::max(0, width() - left - trailingWidth);
    const QFont titleFont = KitText::font(AppTextStyle::titleSmall, QFont::Bold);
    const QFont tagFont = KitText::font(AppTextStyle::labelSmall, QFont::DemiBold);
    const QFont detailFont = KitText::font(AppTextStyle::bodySmall);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics tagMetrics(tagFont);
    const QFontMetrics detailMetrics(detailFont);
    const int blockHeight = titleMetrics.height() + 4 + detailMetrics.height();
    const int top = (height() - blockHeight) / 2;

    // The tag keeps its room; the title gives way first.
    const int tagWidth = m_tag.isEmpty() ? 0 : tagMetrics.horizontalAdvance(m_tag) + 12;
    // With a middle of 246 and a tag text of 40, the pill is 52 wide and the title may take 246 -
    // 52 - 8 = 186. Without a tag it gets the full 246.
    const int titleRoom = std::max(0, middleWidth - (tagWidth ? tagWidth + 8 : 0));
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, titleRoom);
    painter.setFont(titleFont);
    painter.setPen(HomeColors::ink());
    painter.drawText(QRect(left, top, titleRoom, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    if (tagWidth) {
        // Measured from the title as shown, not from the end of its room, so the pill follows a
        // short title directly: a title of 100 puts it at 52 + 100 + 8 = 160.
        const int tagLeft = left + titleMetrics.horizontalAdvance(title) + 8;
        const int shownTag = std::min(tagWidth, left + middleWidth - tagLeft);
        // Centred on the title line: with font heights of 20 and 14 the pill is 18 high and starts
        // 1 pixel below the top of that line.
        const QRectF pill(tagLeft, top + (titleMetrics.height() - tagMetrics.height() - 4) / 2.0,
                          shownTag, tagMetrics.height() + 4);
        KitPainting::roundedBox(painter, pill, 6, AppColors::pageBackground, HomeColors::border());
        painter.setFont(tagFont);
        painter.setPen(HomeColors::grey());
        // A pill at full width is 12 wider than its text, so taking off 8 still leaves the text
        // whole; it is elided once the pill has been cut at the end of the middle part.
        painter.drawText(pill, Qt::AlignCenter,
                         tagMetrics.elidedText(m_tag, Qt::ElideRight, std::max(0, shownTag - 8)));
    }
    painter.setFont(detailFont);
    painter.setPen(HomeColors::grey());
    // The second line has no tag beside it, so it may use the whole middle width.
    painter.drawText(QRect(left, top + titleMetrics.height() + 4, middleWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(m_detail, Qt::ElideRight, middleWidth));
}

namespace {

// The order row's right side: the amount above the status pill.
QWidget *homeFeedOrderTrailing(const DashboardRecentOrder &order)
{
    // Made without a parent; the FeedRow that receives it takes ownership. Its layout gives the
    // size hint that the row uses to place it and to limit its own text.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *amount = KitText::label(NumberFormatting::toTurkishCurrency(order.totalAmount),
                                  KitText::font(AppTextStyle::titleSmall, QFont::ExtraBold),
                                  HomeColors::ink(), box);
    amount->setObjectName(QStringLiteral("feedAmount"));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(amount, 0, Qt::AlignRight);
    column->addWidget(new OrderCompactBadge(order.status, box), 0, Qt::AlignRight);
    box->adjustSize();
    return box;
}

void homeFeedTabStrip(QPainter &painter, const QRect &strip)
{
    KitPainting::roundedBox(painter, QRectF(strip), 12, QColor(0xEE, 0xF1, 0xEF));
}

} // namespace

// --- the feed ------------------------------------------------------------------------------

OperationsFeed::OperationsFeed(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("operationsFeed"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("feedTabs"));
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(4, 4, 4, 4);
    tabs->setSpacing(4);
    m_ordersTab = new FeedTabButton(QString(), QStringLiteral("local_shipping"), strip);
    m_ordersTab->setObjectName(QStringLiteral("feedOrdersTab"));
    m_salesTab = new FeedTabButton(QString(), QStringLiteral("receipt"), strip);
    m_salesTab->setObjectName(QStringLiteral("feedSalesTab"));
    // Equal stretch, with the tabs' Ignored width policy, halves the strip whatever the labels:
    // 400 wide, less margins of 8 and a gap of 4, gives 194 to each tab.
    tabs->addWidget(m_ordersTab, 1);
    tabs->addWidget(m_salesTab, 1);
    // The click does not select the tab. The numbers are those setContent takes: 0 for orders,
    // while it treats any other value as sales.
    connect(m_ordersTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabRequested(0); });
    connect(m_salesTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabRequested(1); });
    column->addWidget(strip);

    m_empty = KitText::label({}, KitText::font(AppTextStyle::bodyMedium), HomeColors::grey(), this);
    m_empty->setObjectName(QStringLiteral("feedEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(kEmptyBandHeight);
    column->addWidget(m_empty);

    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addLayout(m_list);
    // The tabs were created without labels, so an empty first fill gives them their text and shows
    // the empty band. It has to come last, as setContent uses the tabs, the band and the list.
    setContent(0, {}, {});
}

// Both lists are needed whichever tab is selected, because both tab labels show a count. Rows are
// rebuilt on each call, not updated in place.
void OperationsFeed::setContent(int selectedTab,
                                const QList<DashboardRecentOrder> &orders,
                                const QList<SaleEntity> &sales)
{
    m_ordersTab->setLabel(QStringLiteral("Canlı Siparişler (%1)").arg(orders.size()));
    m_salesTab->setLabel(QStringLiteral("Son Satışlar (%1)").arg(sales.size()));
    m_ordersTab->setSelected(selectedTab == 0);
    m_salesTab->setSelected(selectedTab != 0);

    // takeAt hands over the layout item, which does not own its widget, so both are deleted.
    // Pointers taken earlier from rows() are invalid from here on.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();

    // Puts a thin line before each row but the first. Three rows make five entries in m_list but
    // three in m_rows, so an index into one does not fit the other.
    const auto addRow = [this](FeedRow *row) {
        if (!m_rows.isEmpty()) {
            auto *rule = new QWidget(this);
            rule->setFixedHeight(1);
            rule->setAttribute(Qt::WA_StyledBackground);
            rule->setStyleSheet(QStringLiteral("background: %1;").arg(HomeColors::border().name()));
            m_list->addWidget(rule);
        }
        m_list->addWidget(row);
        m_rows << row;
    };
    if (selectedTab == 0) {
        for (const DashboardRecentOrder &order : orders) {
            // Three items ordered at 14:05 read "3 Kalem Ürün · 14:05" on the second line.
            auto *row = new FeedRow(
                    QStringLiteral("shopping_bag"), order.customerName,
                    QStringLiteral("#") + order.orderNumber,
                    QString::number(order.itemCount) + QStringLiteral(" Kalem Ürün · ")
                            + feedTime(order.createdAt),
                    homeFeedOrderTrailing(order), this);
            // The lambda keeps its own copy of the id, since it runs long after the loop's
            // reference to the order has gone.
            const QString id = order.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { Q_EMIT orderRequested(id); });
            addRow(row);
        }
        m_empty->setText(QStringLiteral("Henüz sipariş kaydı bulunmuyor."));
    } else {
        for (const SaleEntity &sale : sales) {
            auto *pill = new KorvaneStatusBadge(feedPaymentPill(sale.paymentMethod),
                                                HomeColors::grey());
            pill->setObjectName(QStringLiteral("feedPaymentPill"));
            // The amount serves as the title and the empty tag draws no pill. Just the first 8
            // characters of the id are shown, or all of a shorter one; the signal below carries
            // the full id.
            auto *row = new FeedRow(QStringLiteral("receipt"),
                                    NumberFormatting::toTurkishCurrency(sale.totalAmount), QString(),
                                    feedTime(sale.createdAt) + QStringLiteral(" · Fiş: ")
                                            + sale.id.left(8),
                                    pill, this);
            const QString id = sale.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { Q_EMIT saleRequested(id); });
            addRow(row);
        }
        m_empty->setText(QStringLiteral("Henüz satış kaydı bulunmuyor."));
    }
    // The text above is set even when there are rows; this decides whether it is seen. Hidden, the
    // band takes no room in the column.
    m_empty->setVisible(m_rows.isEmpty());
}

// Asks m_rows, not the label's visibility, so the answer is also right before the feed is on
// screen, when isVisible() would be false.
QString OperationsFeed::emptyText() const
{
    return m_rows.isEmpty() ? m_empty->text() : QString();
}

void OperationsFeed::paintEvent(QPaintEvent *)
{
    // Runs before the painter below is opened, as a widget can have just one active painter at a
    // time, and so that the strip lies on top of the card.
    homePaintCard(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tabs' parent is the strip, whose geometry is already in the feed's coordinates. The feed
    // paints before its children, so the tabs appear over this background.
    const QWidget *strip = m_ordersTab->parentWidget();
    homeFeedTabStrip(painter, strip->geometry());
}

} // namespace korvane
