#pragma once

#include "providers/sync/sync_notifier.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QVariantAnimation;

namespace korvane {

class CircularProgress;

// What the badge shows for a state, decided in this order: syncing, error, nothing pending,
// records pending.
struct SyncBadgeLook
{
    enum class Kind { syncing, error, synced, pending };
    Kind kind = Kind::synced;
    QString label; // the full form's text
    QString compactText; // what follows the icon in the compact form (the pending count or "")
    QString icon; // the kit icon's name; empty while the spinner shows
    QColor color;
    QString tooltip;

    static SyncBadgeLook of(const SyncState &state);
};

// The small chip telling at a glance whether the workstation is synchronising, in trouble, fully
// synchronised or holding records to send. A tap opens the details sheet over the window.
class SyncStatusBadge : public QWidget
{
    Q_OBJECT
public:
    SyncStatusBadge(std::shared_ptr<SyncNotifier> notifier, bool compact, QWidget *parent = nullptr);

    const SyncBadgeLook &look() const { return m_look; }
    bool isCompact() const { return m_compact; }
    QLabel *textLabel() const { return m_text; }

    // Opens the details sheet over the badge's window.
    void showSyncDetailsSheet();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();

    std::shared_ptr<SyncNotifier> m_notifier;
    bool m_compact;
    SyncBadgeLook m_look;
    QColor m_shownColor;
    QLabel *m_icon = nullptr;
    CircularProgress *m_spinner = nullptr;
    QLabel *m_text = nullptr;
    QVariantAnimation *m_tint = nullptr;
};

} // namespace korvane
