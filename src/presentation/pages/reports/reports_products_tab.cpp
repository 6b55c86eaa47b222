/*
 * Draws the product section of the reports for one date range: a ranked list of products with
 * picture, revenue, quantity and a bar sized against the best seller. ReportsProductsTab listens
 * to two providers, one for the ranking of its range and one for the product list that supplies
 * picture addresses. A ranking change goes through renderRanking, which builds a new
 * ReportsProductRanking when the rows differ, while a product list change only swaps pictures
 * inside the ranking already shown. Both reactions are put off to the next turn of the event loop.
 * Changing the range cancels the old ranking subscription and empties the slot before subscribing
 * again.
 */
#include "presentation/pages/reports/reports_products_tab.h"

#include "domain/utils/line_unit.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/product_image.h"
#include "providers/app/repository_providers.h"
#include "providers/reports/report_providers.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace korvane {

// Ranks 1 to 3 have their own colours; any other value, zero and negatives included, falls to the
// report green.
QColor reportsProductRankColor(qint64 rank)
{
    switch (rank) {
    case 1:
        return QColor(0xB8, 0x86, 0x0B); // dark gold
    case 2:
        return QColor(0x64, 0x74, 0x8B); // slate grey
    case 3:
        return QColor(0xEF, 0x6C, 0x00); // orange
    default:
        return ReportColors::green();
    }
}

// Returns the filled part of a bar as 0 to 1. With a largest revenue of 200, a revenue of 50 gives
// 0.25, and a negative revenue is clamped to 0. A largest revenue of zero or less gives 0, which
// also avoids dividing by zero.
double reportsProductBarShare(double revenue, double largestRevenue)
{
    if (largestRevenue <= 0)
        return 0;
    return std::clamp(revenue / largestRevenue, 0.0, 1.0);
}

// --- ReportsShareBar ---

ReportsShareBar::ReportsShareBar(double share, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_share(share)
    , m_color(color)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Paints a pale track over the full width, then the filled part from the left. The share is used
// as given, so the caller keeps it between 0 and 1, as reportsProductBarShare does.
void ReportsShareBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    QColor pale = m_color;
    pale.setAlphaF(0.12);
    painter.setBrush(pale);
    painter.drawRoundedRect(track, radius, radius);
    // Must come before the minimum width below, or a product with no revenue would still get a
    // dot. On a track 200 wide and 6 high, a share of 0.01 comes to 2 and is widened to 6.
    if (m_share <= 0)
        return;
    // A sliver narrower than the bar's height still shows as a rounded dot.
    const qreal width = std::max(track.height(), track.width() * m_share);
    painter.setBrush(m_color);
    painter.drawRoundedRect(
            QRectF(track.left(), track.top(), width, track.height()), radius, radius);
}

// --- ReportsRankedProductImage ---

ReportsRankedProductImage::ReportsRankedProductImage(Container &container,
                                                     qint64 rank,
                                                     const QString &productId,
                                                     std::optional<QString> imageAddress,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_rank(rank)
    , m_productId(productId)
{
    // The widget is larger than the picture by kOverlap each way; the picture sits at the bottom
    // right, which leaves a strip above and to its left for the badge to stick out into.
    setFixedSize(kPicture + kOverlap, kPicture + kOverlap);
    m_picture = new ProductImage(container, std::move(imageAddress), productId, kPicture, this);
    m_picture->setGeometry(kOverlap, kOverlap, kPicture, kPicture);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, kPicture, kPicture), 10, 10);
    // The mask is in the picture's own coordinates, so the path starts at 0,0 and not at the
    // kOverlap offset.
    m_picture->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    // The badge is painted by a child drawn over the picture.
    auto *badge = new QWidget(this);
    badge->setObjectName(QStringLiteral("rankBadge"));
    // The badge widget covers the whole picture, so without this it would take the mouse events
    // meant for what lies beneath.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setGeometry(rect());
    // A parent paints before its children, so a badge drawn in this widget's own paint event would
    // end up under the picture. The filter paints on the child instead.
    badge->installEventFilter(this);
    badge->raise();
}

void ReportsRankedProductImage::setImageAddress(std::optional<QString> imageAddress)
{
    m_picture->setPicture(std::move(imageAddress), m_productId);
}

// Paints the badge while its paint event is being delivered, and returns true so that the child's
// own handling is skipped. The child is recognised by its object name, which must match the one
// set in the constructor.
bool ReportsRankedProductImage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("rankBadge"))
        return QWidget::eventFilter(watched, event);
    auto *badge = static_cast<QWidget *>(watched);
    QPainter painter(badge);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = KitText::font(AppTextStyle::labelSmall, QFont::Black);
    const QString text = QString::number(m_rank);
    // The badge is at least 22 wide, a circle with the radius of 11, and stretches into a pill for
    // wider numbers: text 16 wide gives 26. The box starts at 1,1 because half of the 2 wide
    // outline falls outside it.
    const int side = std::max(22, QFontMetrics(font).horizontalAdvance(text) + 10);
    const QRectF box(1, 1, side, 22);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(badgeColor());
    painter.drawRoundedRect(box, 11, 11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    return true;
}

// --- ReportsProductRanking ---

ReportsProductRanking::ReportsProductRanking(Container &container,
                                             const QList<ProductPerformance> &rows,
                                             const QHash<QString, std::optional<QString>> &images,
                                             QWidget *parent)
    : ReportPanel(new QWidget, 0, Qt::white, parent)
    , m_rows(rows)
{
    // The largest revenue is searched across all rows, so the bars don't depend on the order of
    // the list. Revenues of 400 and 100 give shares of 1 and 0.25.
    double largest = 0;
    for (const ProductPerformance &row : rows)
        largest = std::max(largest, row.revenue);
    auto *list = new QVBoxLayout(content());
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ProductPerformance &row = rows.at(i);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("productRow"));
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(14, 10, 16, 10);
        box->setSpacing(12);
        auto *picture = new ReportsRankedProductImage(
                container, row.rank, row.productId, images.value(row.productId));
        // One picture is appended per row in row order; setImages relies on that to pair pictures
        // with m_rows by index.
        m_pictures.append(picture);
        box->addWidget(picture, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *first = new QHBoxLayout;
        auto *name = new ReportElidedLabel(row.productName,
                                           KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                           ReportColors::ink());
        name->setObjectName(QStringLiteral("productName"));
        first->addWidget(name, 1);
        auto *revenue = KitText::label(formatReportCurrency(row.revenue) + QStringLiteral(" TL"),
                                       KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                       ReportColors::darkGreen());
        revenue->setObjectName(QStringLiteral("productRevenue"));
        first->addWidget(revenue);
        texts->addLayout(first);
        auto *second = new QHBoxLayout;
        auto *category = new ReportElidedLabel(
                row.categoryName, KitText::font(AppTextStyle::bodySmall), ReportColors::muted());
        category->setObjectName(QStringLiteral("productCategory"));
        second->addWidget(category, 1);
        auto *quantity = KitText::label(LineUnit::text(row.quantitySold, row.unit),
                                        KitText::font(AppTextStyle::bodySmall),
                                        ReportColors::muted());
        quantity->setObjectName(QStringLiteral("productQuantity"));
        second->addWidget(quantity);
        texts->addLayout(second);
        texts->addSpacing(4);
        // Gold goes by position in the list, not by row.rank, which the badge shows.
        auto *bar = new ReportsShareBar(reportsProductBarShare(row.revenue, largest),
                                        i == 0 ? ReportColors::gold() : ReportColors::green());
        m_bars.append(bar);
        texts->addWidget(bar);
        box->addLayout(texts, 1);
        list->addWidget(line);
        // Dividers go only between rows, none after the last. The inset adds the row's left margin
        // of 14, the picture width and the spacing of 12, the point where the texts start.
        if (i + 1 < rows.size())
            list->addWidget(new IOSDivider(nullptr, 14 + picture->width() + 12));
    }
}

// Changes the pictures in place and leaves texts and bars alone. A product missing from the hash
// gets an empty address, just as in the constructor.
void ReportsProductRanking::setImages(const QHash<QString, std::optional<QString>> &images)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_pictures.at(i)->setImageAddress(images.value(m_rows.at(i).productId));
}

// --- ReportsProductsTab ---

ReportsProductsTab::ReportsProductsTab(Container &container,
                                       const DateRange &range,
                                       QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_range(range)
{
    m_rankingSlot = new ReportSlot;
    m_rankingSlot->setObjectName(QStringLiteral("rankingSection"));
    m_page = new ReportScrollView(
            { new ReportSectionHeader(QStringLiteral("En çok satan ürünler"),
                                      QStringLiteral("Seçili dönemde gelire göre ilk 10 ürün"),
                                      QStringLiteral("Ürün performansı"),
                                      QStringLiteral("bar_chart")),
              m_rankingSlot },
            [this] { return refreshFigures(); },
            this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_page);
    // A newer product list brings its pictures to the shown rows; the ranking stays.
    m_productsSubscription = m_container.listen(allProductsProvider, this, [this] {
        // Whether a ranking is shown is checked when the timer fires, since a range change may
        // have cleared it in between. With this as the timer's context, the call is dropped if the
        // tab is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (m_ranking)
                m_ranking->setImages(productImages());
        });
    });
    // Needs the slot created above, because it empties and fills it straight away.
    watch();
}

// An equal range returns early, so the shown ranking and its subscription are kept instead of
// flashing back to the loading card.
void ReportsProductsTab::setRange(const DateRange &range)
{
    if (range == m_range)
        return;
    m_range = range;
    watch();
}

void ReportsProductsTab::watch()
{
    m_rankingSubscription.cancel();
    // A new range starts from its loading card, not from the previous range's ranking.
    m_ranking = nullptr;
    m_rankingSlot->setWidget(nullptr);
    // The callbacks keep their own copy of the range. If a change for the old range is still
    // queued when the user picks another, the comparison with m_range fails and the late call does
    // nothing.
    const DateRange range = m_range;
    // A change is told while the container may still dispose; read once it is done.
    m_rankingSubscription = m_container.listen(topProductsProvider(range), this, [this, range] {
        QTimer::singleShot(0, this, [this, range] {
            if (range == m_range)
                renderRanking();
        });
    });
    // Shows the provider's current state at once instead of waiting for its next change.
    renderRanking();
}

// Maps product id to picture address. A product without a picture is stored with an empty
// optional, and for a repeated id the last one wins.
QHash<QString, std::optional<QString>> ReportsProductsTab::productImages() const
{
    // A product list that cannot be read leaves every row to the picture found by its id.
    QHash<QString, std::optional<QString>> images;
    try {
        for (const ProductEntity &product : *m_container.read(allProductsProvider))
            images.insert(product.id, product.imageUrl);
    } catch (const std::exception &) {
        // Drops entries added before the failure, so the result is either the full list or
        // nothing.
        images.clear();
    }
    return images;
}

// Passes the current state to showReportFigure with the texts for failure and no data, and three
// callbacks: reload this range, update a shown ranking, build a first one.
void ReportsProductsTab::renderRanking()
{
    const DateRange range = m_range;
    showReportFigure<QList<ProductPerformance>, ReportsProductRanking>(
            m_rankingSlot,
            m_container.read(topProductsProvider(range))->state(),
            m_ranking,
            { 360,
              QStringLiteral("Ürün performansı yüklenemedi."),
              QStringLiteral("inventory"),
              QStringLiteral("Henüz ürün verisi yok"),
              QStringLiteral("Seçili dönemde tamamlanmış satış bulunamadı.") },
            [this, range] { m_container.invalidate(topProductsProvider(range)); },
            // Other rows are built afresh: the rows, bars and pictures all follow them.
            [this](ReportsProductRanking *shown, const QList<ProductPerformance> &rows) {
                // Equal rows keep the existing widgets; newer pictures reach them through the
                // product list subscription.
                if (shown->rows() == rows)
                    return;
                // m_ranking has to follow the replacement, as setImages is called through it
                // later.
                m_ranking = new ReportsProductRanking(m_container, rows, productImages());
                m_rankingSlot->setWidget(m_ranking);
            },
            [this](const QList<ProductPerformance> &rows) {
                auto *ranking = new ReportsProductRanking(m_container, rows, productImages());
                return std::pair<ReportsProductRanking *, QWidget *>(ranking, ranking);
            });
}

// Reloads both providers and finishes once the ranking has stopped loading. The product list is
// not waited for; its pictures arrive through the subscription.
QCoro::Task<void> ReportsProductsTab::refreshFigures()
{
    const DateRange range = m_range;
    Container &container = m_container;
    container.invalidate(allProductsProvider);
    container.invalidate(topProductsProvider(range));
    // Read after the invalidation, so that the wait is on the reloaded ranking and not on the
    // earlier finished one.
    const auto ranking = container.read(topProductsProvider(range));
    // The state is checked again after every change, because a change alone doesn't mean loading
    // is over. Past the first wait only the local ranking is used, so a range change meanwhile
    // doesn't alter what is awaited.
    while (ranking->state().isLoading())
        co_await qCoro(ranking.get(), &StateNotifierBase::changed);
}

} // namespace korvane
