#include "presentation/widgets/kit_painting.h"

#include "config/theme/app_colors.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace korvane {

namespace {

// A drop shadow blurred once from the widget's outline and kept while the widget keeps its size.
// Qt's own drop shadow renders the widget into a pixmap and blurs it on every paint, so each
// repaint of a dialog (a blinking cursor, a typed digit) re-blurred the whole card.
class OutlineShadowEffect final : public QGraphicsEffect
{
public:
    OutlineShadowEffect(qreal blurRadius, QPointF offset, QColor color, QObject *parent)
        : QGraphicsEffect(parent)
        , m_blurRadius(blurRadius)
        , m_offset(offset)
        , m_color(color)
    { }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        return rect.united(rect.translated(m_offset).adjusted(
                -m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius));
    }

protected:
    void draw(QPainter *painter) override
    {
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (m_shadow.isNull() || m_shadowSize != source.size() || m_shadowDpr != dpr)
            buildShadow(source.size(), dpr);
        if (!m_shadow.isNull())
            painter->drawImage(source.topLeft() + m_offset - QPointF(m_blurRadius, m_blurRadius),
                               m_shadow);
        drawSource(painter);
    }

    void sourceChanged(ChangeFlags flags) override
    {
        // A move keeps the outline; a new size is caught in draw().
        if (flags & (SourceAttached | SourceDetached))
            m_shadow = QImage();
    }

private:
    // The outline is the widget's own alpha, rendered once; the blur is Qt's, through a one-item
    // scene, so the shadow looks as the stock effect's did.
    void buildShadow(QSizeF size, qreal dpr)
    {
        m_shadowSize = size;
        m_shadowDpr = dpr;
        m_shadow = QImage();
        const QPixmap rendered = sourcePixmap(Qt::LogicalCoordinates, nullptr, NoPad);
        if (rendered.isNull())
            return;
        const qreal scale = rendered.devicePixelRatio();
        QImage outline = rendered.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        outline.setDevicePixelRatio(1.0);
        {
            QPainter tint(&outline);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(outline.rect(), m_color);
        }
        const qreal radius = m_blurRadius * scale;
        QGraphicsScene scene;
        auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(outline));
        auto *blur = new QGraphicsBlurEffect;
        // The blur effect widens its radius two and a half times over what the drop shadow's
        // filter blurs with.
        blur->setBlurRadius(radius / 2.5);
        blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
        item->setGraphicsEffect(blur);
        scene.addItem(item);
        const QRectF area = QRectF(outline.rect()).adjusted(-radius, -radius, radius, radius);
        QImage shadow(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter painter(&shadow);
            scene.render(&painter, QRectF(shadow.rect()), area);
        }
        shadow.setDevicePixelRatio(scale);
        m_shadow = std::move(shadow);
    }

    qreal m_blurRadius;
    QPointF m_offset;
    QColor m_color;
    QImage m_shadow;
    QSizeF m_shadowSize;
    qreal m_shadowDpr = 0;
};

} // namespace

void KitPainting::roundedBox(QPainter &painter,
                             const QRectF &rect,
                             qreal radius,
                             const QColor &fill,
                             const QColor &border,
                             qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = border.isValid() ? borderWidth / 2 : 0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(border.isValid() ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius - inset, radius - inset);
    painter.restore();
}

void KitPainting::addShadow(QWidget *widget, qreal blurRadius, qreal yOffset, qreal opacity)
{
    widget->setGraphicsEffect(
            new OutlineShadowEffect(blurRadius,
                                    QPointF(0, yOffset),
                                    AppColors::withOpacity(AppColors::ink, opacity),
                                    widget));
}

} // namespace korvane
