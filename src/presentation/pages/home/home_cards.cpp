/*
 * Paints the cards of the home page directly with QPainter: the critical stock banner, two ranked
 * list cards and the utility tiles. The setters of the list cards turn dashboard data into
 * ready-made text rows once, then call rowsChanged(), so painting does no number formatting.
 * HomeListCard draws the title and the empty state and hands each row's rectangle to the
 * subclass's paintRow(). Its size hint and its painting add up the same constants and must stay in
 * step. The utilities card is the exception with real child widgets, whose clicks it passes on as
 * a single signal.
 */
#include "presentation/pages/home/home_cards.h"

#include "config/theme/app_colors.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/home/home_metrics.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {
// Caps both lists; topProductRows() and categoryRows() drop whatever comes after the fourth entry.
constexpr int kHomeCardsShownRows = 4;
// The padding, header height and header gap are summed in sizeHint() as well as in paintEvent(),
// so a change here moves both together.
constexpr int kHomeCardsPad = 16;
constexpr int kHomeCardsHeader = 22;
constexpr int kHomeCardsHeaderGap = 10;
} // namespace

// --- critical stock --------------------------------------------------------------------------

CriticalStockBanner::CriticalStockBanner(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("criticalStockBanner"));
    setCursor(Qt::PointingHandCursor);
    // The fixed policy ties the height to the 72 of sizeHint(), while the width follows the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The text is painted and not held by a label, so the accessible name has to be renewed with each
// count. Zero gets no special treatment: hiding the banner is up to the caller.
void CriticalStockBanner::setCount(int count)
{
    m_count = count;
    setAccessibleName(headline());
    update();
}

QString CriticalStockBanner::headline() const
{
    return QString::number(m_count) + QStringLiteral(" ürün kritik stok seviyesinde!");
}

QString CriticalStockBanner::detail()
{
    return QStringLiteral("Tükenmek üzere olan ürünleri inceleyin ve sipariş verin.");
}

QSize CriticalStockBanner::sizeHint() const
{
    return { 320, 72 };
}

// Lays out from left to right: badge, two lines of text, chevron. The text takes what the fixed
// parts leave and is elided to it, so long text cannot run into the chevron.
void CriticalStockBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = HomeColors::red();
    // The half pixel inset keeps a one pixel outline inside the widget instead of cutting it at
    // the edge. The darker ground while the button is down is the visible press feedback.
    KitPainting::roundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14,
                            isDown() ? QColor(0xFE, 0xE2, 0xE2) : QColor(0xFE, 0xF2, 0xF2),
                            AppColors::withOpacity(red, 0.45));
    const int badge = 40;
    const QRectF circle(14, (height() - badge) / 2.0, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(red, 0.12));
    painter.drawEllipse(circle);
    // 11 is half of the 22 pixel icon, which centres it in the circle.
    painter.drawPixmap(QPointF(circle.center().x() - 11, circle.center().y() - 11),
                       KitIcon::pixmap(QStringLiteral("warning"), red, 22, devicePixelRatioF()));

    const int left = 14 + badge + 12;
    const int chevron = 18;
    // At a width of 320 the text starts at 66 and gets 320 - 66 - 18 - 20 = 216 pixels. It ends at
    // 282, six short of the chevron at 288. The lower bound of 0 covers widths too small for any
    // text.
    const int textWidth = std::max(0, width() - left - chevron - 20);
    const QFont headFont = KitText::font(AppTextStyle::titleSmall, QFont::Bold);
    const QFont detailFont = KitText::font(AppTextStyle::bodySmall);
    const QFontMetrics headMetrics(headFont);
    const QFontMetrics detailMetrics(detailFont);
    // Both lines and the gap of 2 are centred as one block, so the banner stays balanced with
    // other font sizes.
    const int block = headMetrics.height() + 2 + detailMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(headFont);
    painter.setPen(QColor(0x99, 0x1B, 0x1B));
    painter.drawText(QRect(left, top, textWidth, headMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     headMetrics.elidedText(headline(), Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(red);
    painter.drawText(QRect(left, top + headMetrics.height() + 2, textWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(detail(), Qt::ElideRight, textWidth));
    painter.drawPixmap(width() - chevron - 14, (height() - chevron) / 2,
                       KitIcon::pixmap(QStringLiteral("chevron_right"), red, chevron,
                                       devicePixelRatioF()));
}

// --- rows ------------------------------------------------------------------------------------

QList<TopProductRow> topProductRows(const QList<DashboardProductPerformance> &products)
{
    // Keeps the order of the input and shows the rank that comes with each product, not one
    // counted here. mid() copes with lists shorter than the cap, and an empty list yields no rows.
    QList<TopProductRow> rows;
    for (const DashboardProductPerformance &p : products.mid(0, kHomeCardsShownRows))
        rows.push_back({ p.rank, p.name, NumberFormatting::toTurkishCurrency(p.revenue) });
    return rows;
}

// Prepares the caption and the bar's fill for each share. A percentage of 33.6 gives "(%34)" and a
// fill of 0.336; with 120 the caption says so, but the fill stops at 1.0.
QList<CategoryRow> categoryRows(const QList<DashboardCategoryShare> &shares)
{
    QList<CategoryRow> rows;
    for (const DashboardCategoryShare &s : shares.mid(0, kHomeCardsShownRows)) {
        // A NaN or infinite share is shown as 0, as rounding it to an integer has no defined
        // result and a NaN would pass through the clamp into the bar's width.
        const double percentage = std::isfinite(s.percentage) ? s.percentage : 0.0;
        rows.push_back({ s.category,
                         NumberFormatting::toTurkishCurrency(s.totalAmount) + QStringLiteral(" (%")
                                 + QString::number(std::llround(percentage)) + QLatin1Char(')'),
                         std::clamp(percentage / 100.0, 0.0, 1.0) });
    }
    return rows;
}

// --- list cards ------------------------------------------------------------------------------

HomeListCard::HomeListCard(const QString &title, const QColor &accent, QString emptyText,
                           QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_accent(accent)
    , m_emptyText(std::move(emptyText))
{
    // With a fixed vertical policy the card is as tall as sizeHint() says and so grows and shrinks
    // with its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The fixed parts come to 16 + 22 + 10 + 12 = 60 pixels, with the rows or, without any, the band
// for the empty text in between.
QSize HomeListCard::sizeHint() const
{
    const int body = rowCount() == 0 ? kEmptyBandHeight : rowCount() * rowHeight();
    return { 280, kHomeCardsPad + kHomeCardsHeader + kHomeCardsHeaderGap + body + 12 };
}

// Subclasses call this after replacing their rows. updateGeometry() is needed because the height
// depends on the row count, update() because new texts can arrive with an unchanged count.
void HomeListCard::rowsChanged()
{
    updateGeometry();
    update();
}

void HomeListCard::paintEvent(QPaintEvent *)
{
    // Comes before the painter below is opened, since a widget can have just one active painter at
    // a time.
    homePaintCard(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The accent mark is 18 high in a header of 22, so an offset of 2 centres it.
    KitPainting::roundedBox(painter, QRectF(kHomeCardsPad, kHomeCardsPad + 2, 4, 18), 2, m_accent);
    const QFont titleFont = KitText::font(AppTextStyle::titleSmall, QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(HomeColors::ink());
    const int titleLeft = kHomeCardsPad + 12;
    const int titleWidth = std::max(0, width() - titleLeft - kHomeCardsPad);
    painter.drawText(QRect(titleLeft, kHomeCardsPad, titleWidth, kHomeCardsHeader),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, titleWidth));

    // The same sum as in sizeHint(); the rows would run past the bottom edge if the two came
    // apart.
    const int top = kHomeCardsPad + kHomeCardsHeader + kHomeCardsHeaderGap;
    const int inner = std::max(0, width() - 2 * kHomeCardsPad);
    if (rowCount() == 0) {
        painter.setFont(KitText::font(AppTextStyle::bodyMedium));
        painter.setPen(HomeColors::grey());
        painter.drawText(QRect(kHomeCardsPad, top, inner, kEmptyBandHeight), Qt::AlignCenter,
                         m_emptyText);
        return;
    }
    // The painter is not saved and restored between rows, so a paintRow() must set the font, pen
    // and brush it relies on.
    for (int i = 0; i < rowCount(); ++i)
        paintRow(painter, i, QRect(kHomeCardsPad, top + i * rowHeight(), inner, rowHeight()));
}

TopProductsCard::TopProductsCard(QWidget *parent)
    : HomeListCard(QStringLiteral("En Çok Satan Ürünler"), HomeColors::darkGreen(),
                   QStringLiteral("Henüz satış verisi yok"), parent)
{
    setObjectName(QStringLiteral("topProductsCard"));
}

// Replaces all rows at once, formatting the revenue here and not on each repaint.
void TopProductsCard::setProducts(const QList<DashboardProductPerformance> &products)
{
    m_rows = topProductRows(products);
    rowsChanged();
}

// Draws the rank badge, then the revenue at the right, and last the name in the space that
// remains. The revenue is measured first because its width decides how much the name gets.
void TopProductsCard::paintRow(QPainter &painter, int index, const QRect &rect) const
{
    const TopProductRow &row = m_rows[index];
    QColor fill(0xF1, 0xF3, 0xF2);
    QColor ink = HomeColors::grey();
    // A default QColor is invalid, which stands for "no rim" below; rank 1 is the one case that
    // sets it.
    QColor rim;
    // Chosen by the rank in the data and not by the row index, so the colours stay with the right
    // product even if the list does not begin at 1.
    if (row.rank == 1) {
        fill = AppColors::primaryContainer;
        ink = HomeColors::green();
        rim = HomeColors::green();
    } else if (row.rank == 2) {
        fill = QColor(0xFE, 0xF3, 0xC7);
        ink = QColor(0xB4, 0x83, 0x0A);
    }
    const int badge = 28;
    // The centre of an integer QRect is rounded up towards the top, and the 1 makes up for it: in
    // a row 40 high starting at 0 it is 19, so the badge runs from 6 to 34.
    const QRectF circle(rect.left(), rect.center().y() - badge / 2.0 + 1, badge, badge);
    painter.setPen(rim.isValid() ? QPen(rim, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // Half of the 1.5 pixel pen lies outside the shape it draws; the inset of 0.75 keeps the rim
    // within the 28 pixel badge.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.setFont(KitText::font(AppTextStyle::labelMedium, QFont::ExtraBold));
    painter.setPen(ink);
    painter.drawText(circle, Qt::AlignCenter, QString::number(row.rank));

    const QFont revenueFont = KitText::font(AppTextStyle::labelLarge, QFont::Bold);
    const QFontMetrics revenueMetrics(revenueFont);
    // A pixel or two over the advance, so the elision never cuts a text that fits.
    const int revenueWidth = std::min(revenueMetrics.horizontalAdvance(row.revenue) + 2,
                                      rect.width() / 2);
    painter.setFont(revenueFont);
    painter.setPen(HomeColors::ink());
    // QRect::right() is the last pixel inside, left + width - 1, so the 1 is needed to end the
    // text exactly at the row's edge.
    painter.drawText(QRect(rect.right() - revenueWidth + 1, rect.top(), revenueWidth, rect.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     revenueMetrics.elidedText(row.revenue, Qt::ElideRight, revenueWidth));
    const QFont nameFont = KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold);
    const int nameLeft = rect.left() + badge + 10;
    // In a card 280 wide the row spans 16 to 263. With a revenue width of 82 the name gets 263 -
    // 82 - 10 - 54 = 117 pixels, and never less than 0.
    const int nameWidth = std::max(0, rect.right() - revenueWidth - 10 - nameLeft);
    painter.setFont(nameFont);
    painter.drawText(QRect(nameLeft, rect.top(), nameWidth, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(row.name, Qt::ElideRight, nameWidth));
}

CategoryCard::CategoryCard(QWidget *parent)
    : HomeListCard(QStringLiteral("Kategori Ciro Dağılımı"), HomeColors::blue(),
                   QStringLiteral("Henüz kategori verisi yok"), parent)
{
    setObjectName(QStringLiteral("categoryCard"));
}

void CategoryCard::setShares(const QList<DashboardCategoryShare> &shares)
{
    m_rows = categoryRows(shares);
    rowsChanged();
}

// Draws the name and caption on one line with the bar beneath. The row height has to cover 6 +
// line height + 6 + 6 pixels, or the bar reaches into the next row.
void CategoryCard::paintRow(QPainter &painter, int index, const QRect &rect) const
{
    const CategoryRow &row = m_rows[index];
    const QFont nameFont = KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold);
    const QFont captionFont = KitText::font(AppTextStyle::labelMedium, QFont::Bold);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    const int lineTop = rect.top() + 6;
    const int lineHeight = nameMetrics.height();
    // The caption may take up to three fifths of the row, as it holds both the amount and the
    // percentage; the name is elided into the rest. The 2 extra pixels keep a caption that fits
    // from being elided.
    const int captionWidth = std::min(captionMetrics.horizontalAdvance(row.caption) + 2,
                                      rect.width() * 3 / 5);
    painter.setFont(captionFont);
    painter.setPen(HomeColors::ink());
    painter.drawText(QRect(rect.right() - captionWidth + 1, lineTop, captionWidth, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     captionMetrics.elidedText(row.caption, Qt::ElideRight, captionWidth));
    const int nameWidth = std::max(0, rect.width() - captionWidth - 10);
    // The pen is still the ink colour set for the caption.
    painter.setFont(nameFont);
    painter.drawText(QRect(rect.left(), lineTop, nameWidth, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(row.name, Qt::ElideRight, nameWidth));
    const QRectF track(rect.left(), lineTop + lineHeight + 6, rect.width(), 6);
    KitPainting::roundedBox(painter, track, 3, QColor(0xE5, 0xE9, 0xE7));
    // A share of zero draws no bar at all. A tiny one is widened to the bar's height, so that its
    // round ends keep their shape: 1 percent of 248 would be 2.48 pixels and is drawn as 6.
    if (row.fill > 0.0)
        KitPainting::roundedBox(painter,
                                QRectF(track.left(), track.top(),
                                       std::max(track.height(), track.width() * row.fill),
                                       track.height()),
                                3, HomeColors::darkGreen());
}

// --- utilities -------------------------------------------------------------------------------

UtilityTile::UtilityTile(const QString &title, const QString &subtitle, const QString &icon,
                         const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_icon(icon)
    , m_color(color)
{
    setObjectName(QStringLiteral("utilityTile"));
    // The title is painted, so the button has no text of its own for assistive tools to read.
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Ignoring the width hint lets the tiles of a row share the space evenly, whatever their
    // titles are.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize UtilityTile::sizeHint() const
{
    // Inside a layout the height of 62 is what counts, because the ignored horizontal policy sets
    // the 150 aside.
    return { 150, 62 };
}

// Follows the banner's pattern with a smaller icon and no chevron. While pressed, the ground takes
// a faint tint of the tile's own colour.
void UtilityTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12,
                            isDown() ? AppColors::withOpacity(m_color, 0.06) : AppColors::surface,
                            HomeColors::border());
    const int square = 32;
    const QRectF box(10, (height() - square) / 2.0, square, square);
    KitPainting::roundedBox(painter, box, 8, AppColors::withOpacity(m_color, 0.12));
    painter.drawPixmap(QPointF(box.center().x() - 9, box.center().y() - 9),
                       KitIcon::pixmap(m_icon, m_color, 18, devicePixelRatioF()));
    const int left = 10 + square + 8;
    // For a tile 150 wide this leaves 150 - 50 - 8 = 92 pixels; longer texts are elided, and a
    // very narrow tile gets 0.
    const int textWidth = std::max(0, width() - left - 8);
    const QFont titleFont = KitText::font(AppTextStyle::labelMedium, QFont::Bold);
    const QFont subtitleFont = KitText::font(AppTextStyle::labelSmall);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 1 + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(HomeColors::ink());
    painter.drawText(QRect(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(HomeColors::grey());
    painter.drawText(QRect(left, top + titleMetrics.height() + 1, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

QuickUtilitiesCard::QuickUtilitiesCard(QWidget *parent)
    : QWidget(parent)
{
    // Builds the heading and two rows of tiles. The tiles are described in one table and created
    // in one loop, so a new one needs a table entry and a place in the right order.
    setObjectName(QStringLiteral("quickUtilitiesCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(homePanelHeader(QStringLiteral("Operasyonel Yardımcı Araçlar"),
                                      HomeColors::green(), this));
    struct TileText
    {
        HomeUtility utility;
        const char *title;
        const char *subtitle;
        const char *icon;
        QColor color;
        // Index into the two row layouts below, so it must be 0 or 1.
        int row;
    };
    // The order has to follow the numeric values of HomeUtility, because tile() uses the enum
    // value as an index into the list filled from this table.
    const TileText tiles[] = {
        { HomeUtility::scan, "QR / Barkod Oku", "Sipariş Teslim & Bul", "barcode_scan",
          HomeColors::green(), 0 },
        { HomeUtility::collection, "Hızlı Tahsilat", "Borç Kapatma", "money", HomeColors::amber(), 0 },
        { HomeUtility::hardware, "Aygıtlar & Yazıcı", "Donanım & Bağlantı", "print",
          HomeColors::grey(), 1 },
        { HomeUtility::reports, "Kasa & Raporlar", "Gün Sonu Dökümü", "bar_chart",
          HomeColors::darkGreen(), 1 },
        { HomeUtility::customers, "Müşteri & Cariler", "Borç & Bakiye Takibi", "people",
          HomeColors::green(), 1 },
    };
    // The layouts have no parent until addLayout() hands them to the column. The first row holds
    // two tiles and the second three, so the tiles of the first are wider.
    QHBoxLayout *rows[2] = { new QHBoxLayout, new QHBoxLayout };
    for (QHBoxLayout *row : rows) {
        row->setSpacing(8);
        column->addLayout(row);
    }
    for (const TileText &tileText : tiles) {
        // Titles and subtitles contain Turkish letters and need UTF-8; the icon names are plain
        // ASCII.
        auto *tile = new UtilityTile(QString::fromUtf8(tileText.title),
                                     QString::fromUtf8(tileText.subtitle),
                                     QString::fromLatin1(tileText.icon),
                                     tileText.color,
                                     this);
        // Copied for the lambda, as the table is local and gone by the time a tile is clicked.
        const HomeUtility utility = tileText.utility;
        connect(tile, &QAbstractButton::clicked, this, [this, utility] {
            Q_EMIT utilityRequested(utility);
        });
        rows[tileText.row]->addWidget(tile, 1);
        m_tiles << tile;
    }
}

UtilityTile *QuickUtilitiesCard::tile(HomeUtility utility) const
{
    // value() returns null for an index outside the list instead of asserting, so callers should
    // check the result.
    return m_tiles.value(int(utility));
}

void QuickUtilitiesCard::paintEvent(QPaintEvent *)
{
    // Paints just the panel behind the tiles; Qt draws the child widgets on top afterwards.
    homePaintCard(this);
}

} // namespace korvane
