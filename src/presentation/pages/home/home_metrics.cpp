/*
 * Draws the headline figures and the order stages of the home screen. Two pure functions,
 * homeMetricFigures() and pipelineStages(), turn the day's summaries into fixed lists of four
 * entries, and the widgets pair those entries with their children by index. Both containers build
 * their children from empty summaries at construction, so setData() and setSummary() only swap the
 * contents and repaint. HeroExecutiveMetrics has no layout: it works out its height from its width
 * and places its cards itself, so heightForWidth() and place() must use the same arithmetic. A
 * click on a badge or on the "all" button leaves as locationRequested() with a route, and the
 * receiver does the navigating.
 */
#include "presentation/pages/home/home_metrics.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/utils/number_formatting.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace korvane {

// The colours taken from AppColors follow a change made there; the ones given in numbers are fixed
// here.
QColor HomeColors::green() { return AppColors::primary; }
QColor HomeColors::darkGreen() { return QColor(0x06, 0x5F, 0x46); }
QColor HomeColors::amber() { return QColor(0xD9, 0x77, 0x06); }
QColor HomeColors::blue() { return QColor(0x25, 0x63, 0xEB); }
QColor HomeColors::purple() { return QColor(0x7C, 0x3A, 0xED); }
QColor HomeColors::red() { return AppColors::error; }
QColor HomeColors::grey() { return AppColors::muted; }
QColor HomeColors::ink() { return AppColors::ink; }
QColor HomeColors::border() { return AppColors::border; }

// The first card is the sum of the next two: with 12 till sales and 3 orders today it reads "15
// İşlem", followed by 12 and 3 on their own cards. The order of the entries decides which card
// shows which figure, and the number of entries decides how many cards get built.
QList<HomeMetricFigure> homeMetricFigures(const DashboardSummary &summary,
                                          const DashboardOrderSummary &orders)
{
    const auto money = &NumberFormatting::toTurkishCurrency;
    return {
        { QStringLiteral("BUGÜNKÜ CİRO"), money(summary.totalRevenue + orders.todayRevenue),
          QString::number(summary.totalSales + orders.todayCount)
                  + QStringLiteral(" İşlem (Kasa + Sipariş)"),
          QStringLiteral("wallet"), HomeColors::green() },
        { QStringLiteral("KASA SATIŞI"), money(summary.totalRevenue),
          QString::number(summary.totalSales) + QStringLiteral(" Fiş / Kasa Satışı"),
          QStringLiteral("point_of_sale"), HomeColors::darkGreen() },
        { QStringLiteral("SİPARİŞLER"), money(orders.todayRevenue),
          QString::number(orders.todayCount) + QStringLiteral(" Kargo & Paket"),
          QStringLiteral("local_shipping"), HomeColors::amber() },
        { QStringLiteral("TAHSİLAT & VADELİ"), money(summary.totalCollected),
          QStringLiteral("Toplam Alacak: ₺") + QString::number(summary.totalReceivables, 'f', 2),
          QStringLiteral("money"), HomeColors::blue() },
    };
}

// Opens a painter on the widget, so it may only be called from that widget's paintEvent(). The
// half-pixel inset puts the outline on pixel centres inside the widget instead of on its outer
// edge, where half of the stroke would be cut off.
void homePaintCard(QWidget *widget, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                            AppColors::surface, HomeColors::border());
}

QWidget *homePanelHeader(const QString &title, const QColor &accent, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *bar = new QWidget(header);
    bar->setFixedSize(4, 18);
    bar->setAttribute(Qt::WA_StyledBackground);
    // name() yields "#rrggbb" without alpha, so a translucent accent would come out opaque here.
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(accent.name()));
    row->addWidget(bar);
    auto *label = KitText::label(title, KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                 HomeColors::ink(), header);
    label->setObjectName(QStringLiteral("panelTitle"));
    // The stretch gives the title all the width that is left beside the fixed bar.
    row->addWidget(label, 1);
    return header;
}

// --- metric card ---------------------------------------------------------------------------

KorvaneMetricCard::KorvaneMetricCard(const HomeMetricFigure &figure, QWidget *parent)
    : QWidget(parent)
    , m_figure(figure)
{
    setObjectName(QStringLiteral("metricCard"));
    setAccessibleName(figure.title);
}

// Changes the contents only; the card's size is set from outside by HeroExecutiveMetrics::place(),
// so a repaint is enough and no new layout is asked for.
void KorvaneMetricCard::setFigure(const HomeMetricFigure &figure)
{
    m_figure = figure;
    setAccessibleName(figure.title);
    update();
}

void KorvaneMetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KitPainting::roundedBox(painter, box, 14, AppColors::surface, HomeColors::border());
    // The strip follows the card's rounded top edge.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 14, 14);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, width(), 4), m_figure.accent);
    // Without this the clip would stay in force for the icon and the texts drawn next.
    painter.restore();

    const int pad = 16;
    // On a card 240 wide and 112 high this spans x 16 to 223 and y 14 to 99. QRect's right() and
    // bottom() name the last pixel inside, which is why the sums below add 1: the icon starts at
    // 223 - 20 + 1 = 204 and ends exactly at 223.
    const QRect inner = rect().adjusted(pad, 14, -pad, -12);
    const QFont titleFont = KitText::font(AppTextStyle::labelSmall, QFont::Bold, 0.6);
    QFont valueFont = KitText::font(AppTextStyle::headlineSmall, QFont::ExtraBold);
    const QFont subtitleFont = KitText::font(AppTextStyle::bodySmall);
    const int iconSize = 20;

    painter.drawPixmap(inner.right() - iconSize + 1, inner.top(),
                       KitIcon::pixmap(m_figure.icon, m_figure.accent, iconSize, devicePixelRatioF()));
    painter.setFont(titleFont);
    painter.setPen(HomeColors::grey());
    const QFontMetrics titleMetrics(titleFont);
    const QRect titleRect(inner.left(), inner.top(), inner.width() - iconSize - 8, iconSize);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_figure.title, Qt::ElideRight, titleRect.width()));

    const QFontMetrics subtitleMetrics(subtitleFont);
    // The subtitle is fixed to the bottom and the title to the top, and the value gets what lies
    // between. With the card above and a subtitle 16 high, the subtitle starts at 84 and the value
    // at 33 + 4 = 37, which leaves it 84 - 4 - 37 = 43 pixels. On a very low card the height stops
    // at 0 instead of turning negative.
    const int subtitleTop = inner.bottom() - subtitleMetrics.height() + 1;
    const int valueTop = titleRect.bottom() + 4;
    const int valueHeight = std::max(0, subtitleTop - 4 - valueTop);
    // Shrinking comes first, and the elision below covers a value that is still too wide in the
    // font returned here. The metrics must therefore be built from the new font, not from the one
    // it started with.
    valueFont = KitText::shrunkToFit(valueFont, m_figure.value, inner.width(), 0.75);
    painter.setFont(valueFont);
    painter.setPen(HomeColors::ink());
    const QFontMetrics valueMetrics(valueFont);
    painter.drawText(QRect(inner.left(), valueTop, inner.width(), valueHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     valueMetrics.elidedText(m_figure.value, Qt::ElideRight, inner.width()));

    const int dot = 6;
    const int lineMiddle = subtitleTop + subtitleMetrics.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_figure.accent);
    painter.drawEllipse(QRectF(inner.left(), lineMiddle - dot / 2.0, dot, dot));
    painter.setFont(subtitleFont);
    painter.setPen(HomeColors::grey());
    const int textLeft = inner.left() + dot + 6;
    painter.drawText(QRect(textLeft, subtitleTop, inner.right() - textLeft + 1,
                           subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_figure.subtitle, Qt::ElideRight,
                                                inner.right() - textLeft + 1));
}

// --- the four cards ------------------------------------------------------------------------

HeroExecutiveMetrics::HeroExecutiveMetrics(QWidget *parent)
    : QWidget(parent)
{
    // The height-for-width flag makes a parent layout ask heightForWidth(), and the fixed vertical
    // policy keeps it from stretching the cards beyond that answer.
    setObjectName(QStringLiteral("heroExecutiveMetrics"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const HomeMetricFigure &figure : homeMetricFigures({}, {}))
        m_cards << new KorvaneMetricCard(figure, this);
}

// Expects as many figures as there are cards, which holds because both come from
// homeMetricFigures(). The flag is stored before updateGeometry() and place(), since both the
// height and the arrangement depend on it. The parent layout is told only when the flag changes,
// because new figures never alter the size.
void HeroExecutiveMetrics::setData(const DashboardSummary &summary,
                                   const DashboardOrderSummary &orders,
                                   bool wide)
{
    const QList<HomeMetricFigure> figures = homeMetricFigures(summary, orders);
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setFigure(figures[i]);
    if (wide != m_wide) {
        m_wide = wide;
        updateGeometry();
    }
    place();
}

// The wide flag wins over any width. Without it, 520 pixels give two columns and 519 give one.
HeroExecutiveMetrics::Arrangement HeroExecutiveMetrics::arrangementFor(int width) const
{
    if (m_wide)
        return Arrangement::row;
    return width >= kTwoColumnsFrom ? Arrangement::twoColumns : Arrangement::oneColumn;
}

int HeroExecutiveMetrics::heightForWidth(int width) const
{
    switch (arrangementFor(width)) {
    case Arrangement::row:
        return kCardHeight;
    case Arrangement::twoColumns:
        // Has to round as place() does, or the second row would be cut off or leave a gap. At a
        // width of 520 a cell is (520 - 10) / 2 = 255 wide and 255 / 2.05, rounded to 124, high,
        // so the whole takes 2 * 124 + 10 = 258.
        return 2 * qRound((width - kGap) / 2.0 / kCellAspect) + kGap;
    case Arrangement::oneColumn:
        return 4 * (kCardHeight + kGap);
    }
    return kCardHeight;
}

QSize HeroExecutiveMetrics::sizeHint() const
{
    // Stands in until the widget has a width of its own, so that the first layout gets a usable
    // height.
    const int w = width() > 0 ? width() : 960;
    return { w, heightForWidth(w) };
}

QSize HeroExecutiveMetrics::minimumSizeHint() const
{
    // A minimum width of 0 lets the parent make the cards as narrow as it likes, while the height
    // still follows the current width.
    return { 0, heightForWidth(width() > 0 ? width() : 960) };
}

void HeroExecutiveMetrics::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height depends on the width alone. Reporting a change of height as well would ask for
    // another layout each time the layout had just set that height.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
    place();
}

void HeroExecutiveMetrics::place()
{
    const int w = width();
    switch (arrangementFor(w)) {
    case Arrangement::row: {
        // Both edges of a card are rounded from the exact position, so rounding errors do not add
        // up along the row. At a width of 1001 a cell is 242.75: the cards start at 0, 253, 506
        // and 758, are 243, 243, 242 and 243 wide, and the last one ends exactly at 1001.
        const double cell = (w - 3.0 * kGap) / 4.0;
        for (int i = 0; i < 4; ++i) {
            const int left = qRound(i * (cell + kGap));
            const int right = qRound(i * (cell + kGap) + cell);
            m_cards[i]->setGeometry(left, 0, right - left, kCardHeight);
        }
        break;
    }
    case Arrangement::twoColumns: {
        const double cell = (w - kGap) / 2.0;
        const int cellHeight = qRound(cell / kCellAspect);
        for (int i = 0; i < 4; ++i) {
            // The remainder picks the column and the quotient the row, so card 2 starts the second
            // row at the left.
            const int column = i % 2;
            const int left = qRound(column * (cell + kGap));
            const int right = qRound(column * (cell + kGap) + cell);
            m_cards[i]->setGeometry(left, (i / 2) * (cellHeight + kGap), right - left, cellHeight);
        }
        break;
    }
    case Arrangement::oneColumn:
        for (int i = 0; i < 4; ++i)
            m_cards[i]->setGeometry(0, i * (kCardHeight + kGap), w, kCardHeight);
        break;
    }
}

// --- pipeline ------------------------------------------------------------------------------

QList<PipelineStage> pipelineStages(const DashboardOrderSummary &orders)
{
    // Builds the orders route with a status filter, ending for instance in "?status=shipped".
    const auto at = [](const char *status) -> QString {
        return AppRoutes::orders + QStringLiteral("?status=") + QLatin1String(status);
    };
    return {
        { QStringLiteral("Yeni"), orders.newCount, HomeColors::amber(), QStringLiteral("badge"),
          at("created") },
        { QStringLiteral("Hazırlanıyor"), orders.preparingCount, HomeColors::blue(),
          QStringLiteral("hourglass"), at("preparing") },
        { QStringLiteral("Yolda"), orders.shippedCount, HomeColors::purple(),
          QStringLiteral("local_shipping"), at("shipped") },
        { QStringLiteral("Teslim"), orders.deliveredCount, HomeColors::green(),
          QStringLiteral("check_circle"), at("delivered") },
    };
}

PipelineBadge::PipelineBadge(const PipelineStage &stage, QWidget *parent)
    : QAbstractButton(parent)
    , m_stage(stage)
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("pipelineBadge"));
    setAccessibleName(stage.label);
    // Ignoring the hinted width lets the equal stretch in OrderPipelineCard make all badges the
    // same width whatever their label; the fixed height comes from sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PipelineBadge::setStage(const PipelineStage &stage)
{
    m_stage = stage;
    update();
}

QSize PipelineBadge::sizeHint() const
{
    return { 80, 76 };
}

void PipelineBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isDown() ? AppColors::withOpacity(m_stage.color, 0.08) : AppColors::surface;
    KitPainting::roundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, fill,
                            HomeColors::border());

    const QFont countFont = KitText::font(AppTextStyle::titleLarge, QFont::ExtraBold);
    const QFont labelFont = KitText::font(AppTextStyle::labelSmall, QFont::DemiBold);
    const QFontMetrics countMetrics(countFont);
    const QFontMetrics labelMetrics(labelFont);
    const QString count = QString::number(m_stage.count);
    const int iconSize = 18;
    const int gap = 6;
    const int lineHeight = std::max(countMetrics.height(), iconSize);
    // Count line and label are centred as one block. In a badge 76 high, with a count line of 28
    // and a label of 16, the block is 28 + 4 + 16 = 48 high and starts at 14; the smaller icon is
    // then lowered by (28 - 18) / 2 = 5 to sit in the middle of its line.
    const int blockHeight = lineHeight + 4 + labelMetrics.height();
    const int top = (height() - blockHeight) / 2;
    const int countWidth = countMetrics.horizontalAdvance(count);
    // Icon, gap and count are centred together, at most up to 4 pixels from either side.
    const int lineWidth = std::min(width() - 8, iconSize + gap + countWidth);
    const int left = (width() - lineWidth) / 2;
    painter.drawPixmap(left, top + (lineHeight - iconSize) / 2,
                       KitIcon::pixmap(m_stage.icon, m_stage.color, iconSize, devicePixelRatioF()));
    painter.setFont(countFont);
    painter.setPen(HomeColors::ink());
    painter.drawText(QRect(left + iconSize + gap, top, lineWidth - iconSize - gap, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, count);
    painter.setFont(labelFont);
    painter.setPen(HomeColors::grey());
    const QRect labelRect(4, top + lineHeight + 4, width() - 8, labelMetrics.height());
    painter.drawText(labelRect, Qt::AlignCenter,
                     labelMetrics.elidedText(m_stage.label, Qt::ElideRight, labelRect.width()));
}

OrderPipelineCard::OrderPipelineCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderPipelineCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 16);
    column->setSpacing(10);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    headerRow->addWidget(homePanelHeader(QStringLiteral("Sipariş Operasyon Aşamaları"),
                                         HomeColors::amber(), this),
                         1);
    m_all = new QPushButton(QStringLiteral("Tümünü Gör"), this);
    m_all->setObjectName(QStringLiteral("pipelineAll"));
    m_all->setProperty("kind", QStringLiteral("text"));
    m_all->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; font-size: 13px; }"));
    m_all->setIcon(KitIcon::icon(QStringLiteral("chevron_right"), AppColors::primary, 14));
    // Puts the chevron behind the text, because a button draws its icon at the leading edge.
    m_all->setLayoutDirection(Qt::RightToLeft);
    m_all->setCursor(Qt::PointingHandCursor);
    connect(m_all, &QPushButton::clicked, this, [this] {
        Q_EMIT locationRequested(AppRoutes::orders);
    });
    headerRow->addWidget(m_all);
    column->addLayout(headerRow);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    for (const PipelineStage &stage : pipelineStages({})) {
        auto *badge = new PipelineBadge(stage, this);
        // Looks the location up at the time of the click, so it is the one from the latest
        // setSummary().
        connect(badge, &QAbstractButton::clicked, this, [this, badge] {
            Q_EMIT locationRequested(badge->stage().location);
        });
        badges->addWidget(badge, 1);
        m_badges << badge;
    }
    column->addLayout(badges);
}

// Relies on pipelineStages() giving the same stages in the same order as in the constructor, since
// badges and stages are matched by index alone.
void OrderPipelineCard::setSummary(const DashboardOrderSummary &orders)
{
    const QList<PipelineStage> stages = pipelineStages(orders);
    for (qsizetype i = 0; i < m_badges.size(); ++i)
        m_badges[i]->setStage(stages[i]);
}

void OrderPipelineCard::paintEvent(QPaintEvent *)
{
    homePaintCard(this);
}

} // namespace korvane
