/*
 * Draws a two-tab bar by hand and reports taps on it, along with a cart icon whose badge follows a
 * count and whose size pulses when that count grows. The bar paints its background, labels,
 * indicator and grid icon itself; the cart icon is a child widget laid over the second tab, so a
 * pulse repaints that child through its own update calls. A tap only emits tabTapped: the
 * selection moves when setCurrentIndex is called, which also recolours the child. Both icons are
 * placed from the same constants and the same top, which keeps them level.
 */
#include "presentation/pages/sales/sales_tab_bar.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr int salesTabIconSize = 20;
constexpr int salesTabBadgeSize = 16;
// The badge sits 6 pixels above the icon and reaches 8 pixels beyond its right edge.
constexpr int salesTabBadgeRise = 6;
constexpr int salesTabBadgeReach = 8;
constexpr int salesTabBarHeight = 60;
constexpr int salesTabIndicator = 3;
constexpr int salesTabLabelGap = 4;
const QColor salesTabBorder { 0xE2, 0xE8, 0xF0 };
const QColor salesTabUnselected { 0x64, 0x74, 0x8B };

QFont salesTabLabelFont(bool selected)
{
    return AppTypography::make(
            AppTypography::textFamily(), 11, selected ? QFont::DemiBold : QFont::Medium);
}

// Icon over label, the pair centred in the bar.
int salesTabIconTop(int barHeight)
{
    // The medium font is measured for both tabs, so an icon does not shift when its label turns
    // demi-bold. With a 60-pixel bar and a label 14 pixels high the top is (60 - 20 - 4 - 14) / 2
    // = 11.
    return (barHeight - salesTabIconSize - salesTabLabelGap
            - QFontMetrics(salesTabLabelFont(false)).height())
            / 2;
}

// The ease-in-out of the pulse as a cubic Bézier, the standard (0.42, 0) (0.58, 1) curve.
QEasingCurve salesTabPulseCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

AnimatedCartTab::AnimatedCartTab(QWidget *parent)
    : QWidget(parent)
    , m_pulse(new QVariantAnimation(this))
    , m_color(salesTabUnselected)
{
    setObjectName(QStringLiteral("cartTabIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse->setObjectName(QStringLiteral("cartTabPulse"));
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.3, 1.3);
    m_pulse->setKeyValueAt(0.6, 0.9);
    m_pulse->setEndValue(1.0);
    // The easing bends the progress of the whole run, not of each leg, and the keys are then
    // looked up by the bent value. Halfway to the first key, at 0.15, the scale is 1.15.
    m_pulse->setEasingCurve(salesTabPulseCurve());
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
    });
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        m_scale = 1.0;
        update();
    });
}

void AnimatedCartTab::setCount(qint64 count)
{
    // Only a growing cart pulses; taking something off is shown without motion.
    if (count > m_count) {
        ++m_pulses;
        // start() does nothing on a running animation, so without the stop a second increase
        // during a pulse would not begin it afresh. Going from 2 to 3 pulses; going from 3 to 3 or
        // from 3 to 1 does not.
        m_pulse->stop();
        m_pulse->setDuration(KitMotion::duration(kPulseMs));
        m_pulse->start();
    }
    m_count = count;
    update();
}

QString AnimatedCartTab::badgeText() const
{
    return m_count > 0 ? QString::number(m_count) : QString();
}

bool AnimatedCartTab::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void AnimatedCartTab::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize AnimatedCartTab::sizeHint() const
{
    return { salesTabIconSize + 2 * salesTabBadgeReach, salesTabIconSize + salesTabBadgeRise };
}

void AnimatedCartTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(salesTabBadgeReach, salesTabBadgeRise, salesTabIconSize, salesTabIconSize);
    // Moving the origin to the icon's centre and back makes the scale act around that centre. The
    // badge is painted under the same transform and so pulses with the icon.
    painter.translate(icon.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-icon.center());
    painter.drawPixmap(
            icon.topLeft(),
            KitIcon::pixmap(
                    QStringLiteral("cart"), m_color, salesTabIconSize, devicePixelRatioF()));
    if (m_count <= 0)
        return;
    // The icon spans 8 to 28, so the badge starts at 28 + 8 - 16 = 20 and ends at 36, the right
    // edge of the size hint, with its top at 0.
    const QRectF badge(icon.right() + salesTabBadgeReach - salesTabBadgeSize,
                       icon.top() - salesTabBadgeRise,
                       salesTabBadgeSize,
                       salesTabBadgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::error);
    painter.drawEllipse(badge);
    painter.setPen(Qt::white);
    painter.setFont(AppTypography::make(AppTypography::textFamily(), 9, QFont::Bold));
    // A long count (grams) is drawn past the circle rather than cut.
    painter.drawText(badge.adjusted(-20, 0, 20, 0), Qt::AlignCenter, badgeText());
}

SalesTabBar::SalesTabBar(QWidget *parent)
    : QWidget(parent)
    , m_cartIcon(new AnimatedCartTab(this))
{
    setObjectName(QStringLiteral("salesTabBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setCurrentIndex(0);
}

void SalesTabBar::setCurrentIndex(int index)
{
    m_current = index;
    m_cartIcon->setColor(index == 1 ? AppColors::primary : salesTabUnselected);
    update();
}

QRect SalesTabBar::tabRect(int index) const
{
    const int half = width() / 2;
    // The right tab takes the odd pixel: a width of 321 gives 160 and 161, with no column left out
    // between them.
    return index == 0 ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

QSize SalesTabBar::sizeHint() const
{
    return { 320, salesTabBarHeight };
}

void SalesTabBar::resizeEvent(QResizeEvent *)
{
    // The cart icon stands where the painted grid icon stands in the other tab.
    const QRect tab = tabRect(1);
    const QSize size = m_cartIcon->sizeHint();
    const int iconTop = salesTabIconTop(height());
    // Inside the child the icon starts 6 pixels down, so the child is placed that much higher. Its
    // left edge is 18 pixels from the tab's centre and the icon 8 further in, 10 from the centre
    // like the grid icon.
    m_cartIcon->setGeometry(tab.center().x() - size.width() / 2,
                            iconTop - salesTabBadgeRise,
                            size.width(),
                            size.height());
}

void SalesTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 1), salesTabBorder);
    const QString labels[] = { QStringLiteral("Katalog"), QStringLiteral("Sepet") };
    for (int i = 0; i < 2; ++i) {
        const QRect tab = tabRect(i);
        const bool selected = i == m_current;
        const QColor colour = selected ? AppColors::primary : salesTabUnselected;
        const QFont font = salesTabLabelFont(selected);
        const QFontMetrics metrics(font);
        const int iconTop = salesTabIconTop(height());
        if (i == 0)
            painter.drawPixmap(
                    tab.center().x() - salesTabIconSize / 2,
                    iconTop,
                    KitIcon::pixmap(
                            QStringLiteral("grid"), colour, salesTabIconSize, devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(tab.left(),
                               iconTop + salesTabIconSize + salesTabLabelGap,
                               tab.width(),
                               metrics.height()),
                         Qt::AlignCenter,
                         labels[i]);
        if (selected)
            painter.fillRect(
                    QRect(tab.left(), height() - salesTabIndicator, tab.width(), salesTabIndicator),
                    AppColors::primary);
    }
}

void SalesTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The release position alone decides, so a release outside both rectangles emits nothing.
    for (int i = 0; i < 2; ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            Q_EMIT tabTapped(i);
            return;
        }
}

} // namespace korvane
