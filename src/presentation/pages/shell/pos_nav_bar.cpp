#include "presentation/pages/shell/pos_nav_bar.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace korvane {

namespace {

// The selected background faded out, so the fade keeps its hue instead of passing through grey.
QColor clearBackground()
{
    return AppColors::withOpacity(AppColors::primaryContainer, 0.0);
}

} // namespace

namespace detail {

NavBarItem::NavBarItem(NavItem item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_iconFade(new QVariantAnimation(this))
    , m_backgroundFade(new QVariantAnimation(this))
{
    m_iconFade->setObjectName(QStringLiteral("iconFade"));
    m_iconFade->setStartValue(0.0);
    m_iconFade->setEndValue(1.0);
    m_backgroundFade->setObjectName(QStringLiteral("backgroundFade"));
    m_backgroundFade->setStartValue(clearBackground());
    m_backgroundFade->setEndValue(clearBackground());
    for (QVariantAnimation *animation : { m_iconFade, m_backgroundFade })
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setCheckable(true);
    setText(m_item.label);
    setToolTip(m_item.label);
    setAccessibleName(m_item.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("navItem:") + m_item.label);
}

void NavBarItem::setSelected(bool selected)
{
    setChecked(selected);
    if (m_selected == selected)
        return;
    const QColor from = background();
    m_selected = selected;
    const QColor to = selected ? AppColors::primaryContainer : clearBackground();
    // A tab not shown yet takes its state at once.
    const bool animate = isVisible();
    m_iconFade->stop();
    m_iconFade->setDuration(animate ? KitMotion::duration(kIconFadeMs) : 0);
    m_backgroundFade->stop();
    m_backgroundFade->setStartValue(from);
    m_backgroundFade->setEndValue(to);
    m_backgroundFade->setDuration(animate ? KitMotion::duration(kBackgroundMs) : 0);
    m_iconFade->start();
    m_backgroundFade->start();
    update();
}

QColor NavBarItem::background() const
{
    return m_backgroundFade->state() != QAbstractAnimation::Stopped
            ? m_backgroundFade->currentValue().value<QColor>()
            : m_backgroundFade->endValue().value<QColor>();
}

void NavBarItem::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    update();
}

void NavBarItem::focusInEvent(QFocusEvent *event)
{
    // Only keyboard focus is drawn; a tap leaves no ring behind.
    m_keyboardFocus
            = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void NavBarItem::dropFocusRing()
{
    if (!m_keyboardFocus)
        return;
    m_keyboardFocus = false;
    update();
}

void NavBarItem::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT pointerPressed();
    QAbstractButton::mousePressEvent(event);
}

QSize NavBarItem::sizeHint() const
{
    return { 72, 56 };
}

void NavBarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 5, -4, -5);
    if (const QColor fill = background(); fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 14, 14);
        painter.fillPath(path, fill);
    }
    const QColor colour = m_selected ? AppColors::primary : AppColors::muted;
    const int iconSize = 22;
    const qreal dpr = devicePixelRatioF();
    const auto iconOf = [&](bool selected) {
        return selected ? KitIcon::pixmap(m_item.activeIcon, AppColors::primary, iconSize, dpr)
                        : KitIcon::pixmap(m_item.icon, AppColors::muted, iconSize, dpr);
    };
    const qreal fade = m_iconFade->state() != QAbstractAnimation::Stopped
            ? m_iconFade->currentValue().toReal()
            : 1.0;

    QFont font = AppTypography::make(
            AppTypography::textFamily(), 11, m_selected ? QFont::Bold : QFont::Medium);
    // Compact labels are 9.5 logical pixels, which only a point size can express.
    if (m_compact)
        font.setPointSizeF(9.5 * 72.0 / logicalDpiY());
    const QFontMetrics metrics(font);
    const int gap = 3;
    const int contentHeight = iconSize + gap + metrics.height();
    const int top = int(box.center().y() - contentHeight / 2.0);
    const QPoint iconAt(int(box.center().x() - iconSize / 2.0), top);
    if (fade < 1.0) {
        painter.setOpacity(1.0 - fade);
        painter.drawPixmap(iconAt, iconOf(!m_selected));
    }
    painter.setOpacity(fade);
    painter.drawPixmap(iconAt, iconOf(m_selected));
    painter.setOpacity(1.0);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect textRect(
            int(box.left()) + 2, top + iconSize + gap, int(box.width()) - 4, metrics.height());
    painter.drawText(textRect,
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(m_item.label, Qt::ElideRight, textRect.width()));
    if (showsFocusRing()) {
        painter.setPen(QPen(AppColors::primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 14, 14);
    }
}

} // namespace detail

PosNavBar::PosNavBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posNavBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QWidget(this);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(8, 0, 8, 0);
    m_rowLayout->setSpacing(0);
}

int PosNavBar::rowWidth() const
{
    return qMin(width(), width() >= 960 ? 760 : 560);
}

void PosNavBar::setItems(QList<NavItem> items, int selectedIndex)
{
    const bool same = items.size() == m_items.size()
            && std::equal(items.cbegin(),
                          items.cend(),
                          m_items.cbegin(),
                          [](const NavItem &a, const NavItem &b) {
                              return a.branchIndex == b.branchIndex && a.label == b.label;
                          });
    m_items = std::move(items);
    m_selected = selectedIndex;
    if (!same) {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            auto *button = new detail::NavBarItem(m_items[i], m_row);
            const int position = int(i);
            connect(button, &QAbstractButton::clicked, this, [this, position, button] {
                button->setChecked(button->isSelected());
                Q_EMIT tapped(position);
            });
            // Tabs take no focus from a tap, so focus the program handed a tab (the sign-in form
            // going away passes it on as if by Tab) would keep its ring after another tab is
            // tapped: a tap ends every ring.
            connect(button, &detail::NavBarItem::pointerPressed, this, [this] {
                for (detail::NavBarItem *each : std::as_const(m_buttons))
                    each->dropFocusRing();
            });
            m_rowLayout->addWidget(button, 1);
            m_buttons.append(button);
        }
    }
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == m_selected);
    layoutRow();
}

void PosNavBar::layoutRow()
{
    const int w = rowWidth();
    m_row->setGeometry((width() - w) / 2, 1, w, height() - 1);
    for (detail::NavBarItem *button : m_buttons)
        button->setCompact(width() < 400);
}

void PosNavBar::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

void PosNavBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::surface);
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::border);
}

} // namespace korvane
