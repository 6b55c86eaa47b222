/*
 * Stacks the header, a divider, the realtime banner and the screen's body in one column without
 * margins, and keeps the floating button outside that column, placed by hand. Requests from the
 * header leave through signals of the same name, while the setters go the other way, straight into
 * the header. The sync and realtime widgets are built on demand and put into slots that are
 * emptied first, so a repeated call replaces the old widget.
 */
#include "presentation/widgets/pos_page_layout.h"

#include "presentation/widgets/realtime_status_indicator.h"
#include "presentation/widgets/sync_status_badge.h"

#include "config/theme/app_colors.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace korvane {

PosPageLayout::PosPageLayout(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(pal);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_header = new PosHeader(title, this);
    m_header->setShowSettings(true);
    connect(m_header, &PosHeader::searchToggleRequested, this, &PosPageLayout::searchToggleRequested);
    connect(m_header, &PosHeader::searchTextEdited, this, &PosPageLayout::searchTextEdited);
    connect(m_header, &PosHeader::settingsRequested, this, &PosPageLayout::settingsRequested);
    m_column->addWidget(m_header);

    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePal = rule->palette();
    rulePal.setColor(QPalette::Window, AppColors::border);
    rule->setPalette(rulePal);
    m_column->addWidget(rule);

    m_realtimeBanner = new QWidget(this);
    m_realtimeBanner->setObjectName(QStringLiteral("realtimeBannerSlot"));
    // The layout is installed at once because posPageEmptySlot() and showRealtimeStatus() use the
    // slot's layout without testing it for null.
    new QVBoxLayout(m_realtimeBanner);
    m_realtimeBanner->layout()->setContentsMargins(0, 0, 0, 0);
    m_realtimeBanner->hide();
    m_column->addWidget(m_realtimeBanner);
}

void PosPageLayout::setBody(QWidget *body)
{
    if (m_body)
        delete m_body;
    m_body = body;
    if (m_body)
        m_column->addWidget(m_body, 1);
    // A newly added child is stacked above its siblings, so without raising the button again the
    // new body would cover it.
    if (m_floating)
        m_floating->raise();
}

void PosPageLayout::addHeaderAction(QWidget *action)
{
    m_header->addAction(action);
}

void PosPageLayout::setSearchHint(const QString &hint)
{
    m_header->setSearchHint(hint);
}

void PosPageLayout::setSearchOpen(bool open)
{
    m_header->setSearchOpen(open);
}

bool PosPageLayout::isSearchOpen() const
{
    return m_header->isSearchOpen();
}

void PosPageLayout::setShowRefresh(bool show, std::function<void()> onRefresh)
{
    // Both values are replaced on each call: leaving out the handler clears an earlier one, and
    // the button then stays hidden even when `show` is true.
    m_header->setShowRefresh(show);
    m_header->setOnRefresh(std::move(onRefresh));
}

namespace {

void posPageEmptySlot(QWidget *slot)
{
    // takeAt() returns null once the layout is empty, which ends the loop. It hands back the item
    // without deleting the widget inside, so both are deleted here.
    while (QLayoutItem *item = slot->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

void PosPageLayout::showSyncStatus(std::shared_ptr<SyncNotifier> notifier)
{
    QWidget *slot = m_header->syncBadgeSlot();
    posPageEmptySlot(slot);
    if (notifier)
        slot->layout()->addWidget(new SyncStatusBadge(std::move(notifier), true, slot));
}

void PosPageLayout::showRealtimeStatus(std::shared_ptr<ConnectionStateNotifier> state)
{
    QWidget *dotSlot = m_header->realtimeDotSlot();
    posPageEmptySlot(dotSlot);
    posPageEmptySlot(m_realtimeBanner);
    if (state) {
        dotSlot->layout()->addWidget(new RealtimeStatusIndicator(state, true, dotSlot));
        m_realtimeBanner->layout()->addWidget(
                new RealtimeStatusIndicator(std::move(state), false, m_realtimeBanner));
    }
    setShowRealtimeStatus(dotSlot->layout()->count() > 0);
}

void PosPageLayout::setShowRealtimeStatus(bool show)
{
    m_header->setShowRealtimeStatus(show);
    m_realtimeBanner->setVisible(show);
}

void PosPageLayout::setFilters(QWidget *filters)
{
    m_header->setFilters(filters);
}

void PosPageLayout::setFloatingButton(QWidget *button)
{
    // Without this test, passing the current button again would delete it and then go on using it.
    if (m_floating == button)
        return;
    delete m_floating;
    m_floating = button;
    if (m_floating) {
        m_floating->setParent(this);
        m_floating->show();
        placeFloatingButton();
    }
}

void PosPageLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void PosPageLayout::placeFloatingButton()
{
    if (!m_floating)
        return;
    // No layout manages the button, so its place is worked out again on each resize. In a frame
    // 800 wide, a button 56 wide starts at 800 - 56 - 16 = 728, which leaves 16 pixels to the
    // right edge.
    const QSize size = m_floating->sizeHint().expandedTo(m_floating->minimumSize());
    m_floating->setGeometry(width() - size.width() - 16,
                            height() - size.height() - 16,
                            size.width(),
                            size.height());
    m_floating->raise();
}

} // namespace korvane
