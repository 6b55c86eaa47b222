#include "presentation/widgets/bottom_sheet.h"

#include "config/theme/app_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane {

namespace {

// White with rounded top corners and the drag handle.
class SheetPanel : public QWidget
{
public:
    explicit SheetPanel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("bottomSheetPanel"));
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal r = 18;
        const QRectF box = rect();
        QPainterPath path;
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + r);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() + 1 - r, box.top());
        path.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right() + 1, box.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, AppColors::surface);
        const QRectF handle(box.center().x() - 16, 14, 32, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(AppColors::muted, 0.4));
        painter.drawRoundedRect(handle, 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget *host, QWidget *content)
    : HostOverlay(host, 250, 200)
    , m_panel(new SheetPanel(this))
    , m_content(content)
{
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, kHandleArea, 0, 0);
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content);
    m_panel->installEventFilter(this);
}

void BottomSheet::setMaxHeightFraction(qreal fraction)
{
    m_maxHeightFraction = fraction;
    layoutContent();
}

void BottomSheet::setDragHeights(qreal openFraction, qreal minFraction, qreal maxFraction)
{
    m_minFraction = minFraction;
    m_maxFraction = maxFraction;
    m_sizeFraction = qBound(minFraction, openFraction, maxFraction);
    layoutContent();
}

bool BottomSheet::dragHandle(QEvent::Type type, const QMouseEvent &mouse)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse.position().y() > kHandleArea)
            return false;
        m_dragStartY = mouse.globalPosition().y();
        m_dragStartFraction = m_sizeFraction;
        return true;
    case QEvent::MouseMove:
        if (m_dragStartY < 0)
            return false;
        if (m_maxFraction > 0 && height() > 0) {
            const qreal moved = (mouse.globalPosition().y() - m_dragStartY) / height();
            m_sizeFraction = qBound(0.0, m_dragStartFraction - moved, m_maxFraction);
        } else {
            m_dragOffset = qMax(0.0, mouse.globalPosition().y() - m_dragStartY);
        }
        layoutContent();
        return true;
    case QEvent::MouseButtonRelease: {
        if (m_dragStartY < 0)
            return false;
        const bool dismiss = isDismissible()
                && (m_maxFraction > 0 ? m_sizeFraction < m_minFraction
                                      : m_dragOffset > m_panel->height() / 3.0);
        m_dragStartY = -1;
        if (dismiss) {
            reject();
        } else {
            m_dragOffset = 0;
            if (m_maxFraction > 0)
                m_sizeFraction = qMax(m_sizeFraction, m_minFraction);
            layoutContent();
        }
        return true;
    }
    default:
        return false;
    }
}

QCoro::Task<int> BottomSheet::show(QWidget *host, QWidget *content)
{
    return openOverlay(new BottomSheet(host, content));
}

void BottomSheet::layoutContent()
{
    const int width = qMin(this->width(), kMaxWidth);
    if (m_maxFraction > 0) {
        const int height = int(this->height() * m_sizeFraction);
        const qreal shown = height * progress();
        m_panel->setGeometry((this->width() - width) / 2, int(this->height() - shown), width, height);
        return;
    }
    const int wanted = m_panel->layout()->hasHeightForWidth()
            ? m_panel->layout()->heightForWidth(width)
            : m_panel->layout()->sizeHint().height();
    const int height = qMin(wanted, int(this->height() * m_maxHeightFraction));
    const qreal shown = height * progress() - m_dragOffset;
    m_panel->setGeometry((this->width() - width) / 2, int(this->height() - shown), width, height);
}

bool BottomSheet::isOnScrim(const QPoint &pos) const
{
    return !m_panel->geometry().contains(pos);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove
            || type == QEvent::MouseButtonRelease) {
            if (dragHandle(type, *static_cast<QMouseEvent *>(event)))
                return true;
        }
        // Content that grows or shrinks while open (a sheet following a state) gets its height
        // once its layout has settled.
        if (type == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { layoutContent(); }, Qt::QueuedConnection);
    }
    return HostOverlay::eventFilter(watched, event);
}

} // namespace korvane
