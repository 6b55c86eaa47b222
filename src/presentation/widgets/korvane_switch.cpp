#include "presentation/widgets/korvane_switch.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_painting.h"

#include <QPainter>
#include <QVariantAnimation>

namespace korvane {
namespace {

constexpr int kThumbMs = 150;

} // namespace

KorvaneSwitch::KorvaneSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_thumb(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_thumb->setEasingCurve(QEasingCurve::OutCubic);
    m_thumb->setStartValue(0.0);
    m_thumb->setEndValue(0.0);
    connect(m_thumb, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_thumb->stop();
        m_thumb->setStartValue(m_thumb->currentValue());
        m_thumb->setEndValue(on ? 1.0 : 0.0);
        m_thumb->setDuration(KitMotion::duration(kThumbMs));
        if (isVisible())
            m_thumb->start();
        else
            m_thumb->setCurrentTime(m_thumb->duration());
        update();
    });
}

void KorvaneSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_thumb->state() == QAbstractAnimation::Running
            ? m_thumb->currentValue().toDouble()
            : (isChecked() ? 1.0 : 0.0);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    KitPainting::roundedBox(painter,
                            track,
                            track.height() / 2,
                            on ? AppColors::primaryContainer : AppColors::border,
                            on ? AppColors::primary : AppColors::hint,
                            2);
    // The thumb grows from 16 (off) to 24 (on) as it slides.
    const qreal diameter = 16 + 8 * t;
    const qreal travel = track.width() - track.height();
    const QPointF centre(track.left() + track.height() / 2 + travel * t, track.center().y());
    QColor thumb = on ? AppColors::primary : AppColors::hint;
    if (!isEnabled())
        thumb = AppColors::withOpacity(thumb, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

} // namespace korvane
