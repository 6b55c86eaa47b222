/*
 * Shows the sync state as a small pill-shaped chip. SyncBadgeLook::of() turns a state into texts,
 * icon and colour without touching a widget; render() puts that look on the labels at construction
 * and on the notifier's changed signal. The background takes a separate path: render() starts an
 * animation whose values land in m_shownColor, and paintEvent() draws with that. A left click
 * opens the details sheet with the same notifier.
 */
#include "presentation/widgets/sync_status_badge.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/sync_sheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

namespace {
constexpr int kSyncBadgeIconSize = 16;
constexpr int kSyncBadgeHeight = 30;
} // namespace

// The kind is settled first; the compact text and the tooltip are then adjusted whatever the kind.
// With 3 pending and one overlap text, the tooltip is the queue sentence followed by that text on
// a new line.
SyncBadgeLook SyncBadgeLook::of(const SyncState &state)
{
    SyncBadgeLook look;
    const QString pending = QString::number(state.pendingOutboxCount);
    // Tested first, so a running cycle hides an earlier error or a waiting queue. The icon stays
    // empty because the spinner takes its place.
    if (state.status == SyncStatus::syncing) {
        look.kind = Kind::syncing;
        look.label = QStringLiteral("Eşitleniyor");
        look.color = AppColors::info;
        look.tooltip = QStringLiteral("Sunucu ile senkronizasyon yapılıyor...");
    } else if (state.status == SyncStatus::error) {
        look.kind = Kind::error;
        look.label = state.unresolvedConflictCount == 0
                ? QStringLiteral("Eşitleme sorunu")
                : QString::number(state.unresolvedConflictCount) + QStringLiteral(" çakışma");
        look.icon = QStringLiteral("cloud_off");
        look.color = AppColors::error;
    } else if (state.pendingOutboxCount == 0) {
        look.kind = Kind::synced;
        look.label = QStringLiteral("Eşitlendi");
        look.icon = QStringLiteral("cloud_done");
        look.color = AppColors::primary;
        look.tooltip = QStringLiteral("Tüm veriler bulut ile eşitlendi.");
    } else {
        look.kind = Kind::pending;
        look.label = pending + QStringLiteral(" bekliyor");
        look.icon = QStringLiteral("cloud_queue");
        look.color = AppColors::onSecondaryContainer;
        look.tooltip = pending
                + QStringLiteral(" işlem çevrimdışı kuyrukta bekliyor. İnternet gelince otomatik "
                                 "gönderilir.");
    }
    // Set for any kind, so a compact chip with 5 records waiting shows "5" during a cycle or after
    // an error too.
    if (state.pendingOutboxCount > 0)
        look.compactText = pending;
    if (state.userFriendlyError && !state.userFriendlyError->isEmpty())
        look.tooltip = *state.userFriendlyError;
    else if (look.kind == Kind::error)
        // An error state always carries its text; without one the chip still explains itself.
        look.tooltip = QStringLiteral("Senkronizasyon tamamlanamadı");
    // Money that went out twice stays in view whatever the cycle's outcome.
    if (!state.overlapTexts.isEmpty())
        look.tooltip += u'\n' + state.overlapTexts.join(u'\n');
    return look;
}

SyncStatusBadge::SyncStatusBadge(std::shared_ptr<SyncNotifier> notifier,
                                 bool compact,
                                 QWidget *parent)
    : QWidget(parent)
    , m_notifier(std::move(notifier))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("syncStatusBadge"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the chip when the pointer enters or leaves; the stronger hover fill in
    // paintEvent() depends on it.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(compact ? 8 : 10, 0, compact ? 8 : 12, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(kSyncBadgeIconSize, kSyncBadgeIconSize);
    row->addWidget(m_icon);
    m_spinner = new CircularProgress(AppColors::info, kSyncBadgeIconSize - 2, this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    row->addWidget(m_spinner);
    m_text = KitText::label(QString(), KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                            AppColors::ink, this);
    m_text->setObjectName(QStringLiteral("label"));
    row->addWidget(m_text);
    setFixedHeight(kSyncBadgeHeight);

    m_tint = new QVariantAnimation(this);
    m_tint->setDuration(250);
    // m_shownColor holds the colour now on screen, even halfway through a fade.
    connect(m_tint, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownColor = value.value<QColor>();
        update();
    });
    connect(m_notifier.get(), &StateNotifierBase::changed, this, [this] { render(); });
    // Set before the first render(), which then finds no difference and starts no fade. Otherwise
    // the chip would fade in from an invalid colour.
    m_look = SyncBadgeLook::of(m_notifier->state());
    m_shownColor = m_look.color;
    render();
}

void SyncStatusBadge::render()
{
    const SyncBadgeLook next = SyncBadgeLook::of(m_notifier->state());
    // A change of count alone, such as 3 to 4 pending, updates the text without a fade. The fade
    // starts from the colour on screen, so a change during a running one causes no jump.
    if (next.color != m_look.color || next.kind != m_look.kind) {
        m_tint->stop();
        m_tint->setStartValue(m_shownColor);
        m_tint->setEndValue(next.color);
        m_tint->start();
    }
    // Replaced after the comparison above, which needs the previous look.
    m_look = next;
    const bool spinning = m_look.kind == SyncBadgeLook::Kind::syncing;
    m_spinner->setVisible(spinning);
    m_icon->setVisible(!spinning);
    if (!spinning)
        m_icon->setPixmap(KitIcon::pixmap(m_look.icon, m_look.color, kSyncBadgeIconSize,
                                          devicePixelRatioF()));
    // A compact chip with nothing pending has no text; hiding the label then also saves the
    // layout's gap of 6 beside the icon.
    const QString text = m_compact ? m_look.compactText : m_look.label;
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    // Text and icon take the new colour at once; the fade applies to the background and border.
    KitText::setColor(m_text, m_look.color);
    setToolTip(m_look.tooltip);
    // The full label is used even in the compact form, where a screen reader would otherwise get a
    // bare number or nothing.
    setAccessibleName(m_look.label);
    // The width follows the text, so the parent layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

QSize SyncStatusBadge::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), kSyncBadgeHeight);
}

void SyncStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::withOpacity(m_shownColor, 0.28), 1));
    painter.setBrush(AppColors::withOpacity(m_shownColor, underMouse() ? 0.16 : 0.1));
    // The half-pixel inset keeps the 1-wide border crisp and inside the widget. At height 30 the
    // shape is 29 high with a radius of 14.5, which makes the ends full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void SyncStatusBadge::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the chip, so a press can be cancelled by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showSyncDetailsSheet();
    QWidget::mouseReleaseEvent(event);
}

void SyncStatusBadge::showSyncDetailsSheet()
{
    SyncDetailsSheet::open(window(), m_notifier);
}

} // namespace korvane
