/*
 * Shows the state of the realtime connection either as a small dot or as a banner strip, chosen
 * once in the constructor. Each change of the notifier goes to apply(), which stores the status
 * and updates the tooltip and animation of the dot, or the visibility, icon and text of the
 * banner. paintEvent() then draws from the stored status. While connected, the dot has a pulsing
 * glow driven by an endless animation, and the banner is hidden.
 */
#include "presentation/widgets/realtime_status_indicator.h"

#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/sync/realtime_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace korvane {

namespace {

const QColor kLiveGreen(0x16, 0xA3, 0x4A);
const QColor kCutRed(0xEF, 0x44, 0x44);
const QColor kWaitAmber(0xEA, 0xB3, 0x08);
const QColor kAmberText(0x85, 0x4D, 0x0E);
const QColor kAmberStrip(0xFE, 0xF9, 0xC3);
const QColor kRedText(0x99, 0x1B, 0x1B);
const QColor kRedStrip(0xFE, 0xE2, 0xE2);
// Room for the dot and its widest glow (radius 3.5 + spread 3 + blur 10).
constexpr int kDotBox = 28;

} // namespace

RealtimeStatusIndicator::RealtimeStatusIndicator(std::shared_ptr<ConnectionStateNotifier> state,
                                                 bool compact,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_compact(compact)
{
    setObjectName(compact ? QStringLiteral("realtimeDot") : QStringLiteral("realtimeBanner"));
    if (compact) {
        setFixedSize(kDotBox, kDotBox);
    } else {
        setAutoFillBackground(false);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        row->addStretch(1);
        m_icon = new QLabel(this);
        m_text = new QLabel(this);
        QFont font = KitText::font(AppTextStyle::labelSmall, QFont::DemiBold);
        font.setPixelSize(11);
        m_text->setFont(font);
        row->addWidget(m_icon);
        row->addWidget(m_text);
        row->addStretch(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    if (m_state) {
        // With this widget as context, Qt drops the connection when the widget is destroyed, so
        // the lambda cannot run on a dead object.
        connect(m_state.get(), &StateNotifierBase::changed, this, [this] { apply(m_state->state()); });
        m_status = m_state->state();
    }
    // Set the first time without the equality shortcut.
    const RealtimeStatus first = m_status;
    // Any status other than the first one will do here: if the first is disconnected, connected is
    // stored, so apply() sees a change and sets up the tooltip, animation or banner.
    m_status = RealtimeStatus::connected == first ? RealtimeStatus::disconnected : RealtimeStatus::connected;
    apply(first);
}

RealtimeStatusIndicator::~RealtimeStatusIndicator() = default;

// The banner uses darker inks than the dot because its colour is read as text on a pale strip.
// Connecting and reconnecting share the amber at the end.
QColor RealtimeStatusIndicator::shownColor() const
{
    switch (m_status) {
    case RealtimeStatus::connected:
        return kLiveGreen;
    case RealtimeStatus::disconnected:
        return m_compact ? kCutRed : kRedText;
    case RealtimeStatus::connecting:
    case RealtimeStatus::reconnecting:
        break;
    }
    return m_compact ? kWaitAmber : kAmberText;
}

QString RealtimeStatusIndicator::bannerText() const
{
    // The switch has no default, so a compiler with switch warnings on can point here when a new
    // status is added.
    switch (m_status) {
    case RealtimeStatus::connected:
        return {};
    case RealtimeStatus::disconnected:
        return kDisconnectedBanner;
    case RealtimeStatus::connecting:
    case RealtimeStatus::reconnecting:
        break;
    }
    return kReconnectingText;
}

// Only a connected dot has an animation; the banner never creates one.
bool RealtimeStatusIndicator::isBreathing() const
{
    return m_breath && m_breath->state() == QAbstractAnimation::Running;
}

QSize RealtimeStatusIndicator::sizeHint() const
{
    if (m_compact)
        return { kDotBox, kDotBox };
    return QWidget::sizeHint();
}

void RealtimeStatusIndicator::apply(RealtimeStatus status)
{
    // A repeated status stops here, so the running glow is not restarted and the banner is not
    // rebuilt.
    if (status == m_status)
        return;
    m_status = status;
    const bool connected = status == RealtimeStatus::connected;
    if (m_compact) {
        setToolTip(connected ? kConnectedTip
                             : status == RealtimeStatus::disconnected ? kDisconnectedTip
                                                                      : kReconnectingText);
        if (connected && !m_breath) {
            // The value goes from 0 up to 1 after one second and back to 0 after two. Starting and
            // ending at the same value keeps the endless loop free of jumps.
            auto *breath = new QVariantAnimation(this);
            breath->setStartValue(0.0);
            breath->setKeyValueAt(0.5, 1.0);
            breath->setEndValue(0.0);
            breath->setDuration(2000);
            breath->setEasingCurve(QEasingCurve::InOutSine);
            breath->setLoopCount(-1);
            connect(breath, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_t = value.toReal();
                update();
            });
            breath->start();
            m_breath = breath;
        } else if (!connected && m_breath) {
            // Deleting the animation stops its updates, so a dot that is not connected causes no
            // steady repainting. The next connection builds a new one, which relies on m_breath
            // reading as null after this.
            delete m_breath.data();
            m_t = 0;
        }
        update();
        return;
    }
    // The connected banner is only hidden; its icon and text keep their old values and are set
    // again before it is next seen.
    setVisible(!connected);
    if (connected)
        return;
    const bool cut = status == RealtimeStatus::disconnected;
    const QColor ink = cut ? kRedText : kAmberText;
    m_icon->setPixmap(KitIcon::pixmap(cut ? QStringLiteral("cloud_off") : QStringLiteral("refresh"),
                                      ink, 14, devicePixelRatioF()));
    m_text->setText(bannerText());
    KitText::setColor(m_text, ink);
    update();
}

void RealtimeStatusIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_compact) {
        // The strip is painted by the widget itself; the icon and label are child widgets and are
        // drawn on top of it.
        painter.fillRect(rect(), m_status == RealtimeStatus::disconnected ? kRedStrip : kAmberStrip);
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    const QColor colour = shownColor();
    const bool connected = m_status == RealtimeStatus::connected;
    // The connected dot is slightly smaller, as its glow adds to the size it appears to have.
    const qreal radius = connected ? 3.5 : 4.0;
    if (connected) {
        // A soft glow: full colour out to the spread, fading to nothing over the blur.
        const qreal spread = 1 + 2 * m_t;
        const qreal blur = 4 + 6 * m_t;
        // At m_t = 0 the glow reaches 3.5 + 1 + 2 = 6.5 pixels, at m_t = 1 it reaches 3.5 + 3 + 5
        // = 11.5. That is 23 across at most, which fits the 28-pixel box.
        const qreal outer = radius + spread + blur / 2;
        QColor glow = colour;
        glow.setAlphaF(0.2 + 0.6 * m_t);
        QColor clear = colour;
        clear.setAlphaF(0);
        QRadialGradient gradient(centre, outer);
        gradient.setColorAt(0, glow);
        // Gradient stops are fractions of the outer radius: at m_t = 0 the fade begins at 4.5 /
        // 6.5, about 0.69.
        gradient.setColorAt((radius + spread) / outer, glow);
        gradient.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, outer, outer);
    }
    // The dot comes last so that it covers the middle of the glow with solid colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace korvane
