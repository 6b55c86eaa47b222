#pragma once

#include "presentation/widgets/pos_header.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class ConnectionStateNotifier;
class SyncNotifier;

// The frame of the list screens: the header (always with its settings button), a one-pixel
// divider, the realtime banner when asked for, then the screen's body on the light page
// background filling the rest, and optionally a round floating button at the lower right
// corner. The frame only reports the toggle, the typing and the settings request; the screen
// decides what they do.
class PosPageLayout : public QWidget
{
    Q_OBJECT
public:
    explicit PosPageLayout(const QString &title, QWidget *parent = nullptr);

    // Takes ownership of `body`; a previous body is deleted.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // Header buttons placed before the header's own buttons, in the order added.
    void addHeaderAction(QWidget *action);

    void setSearchHint(const QString &hint);
    void setSearchOpen(bool open);
    bool isSearchOpen() const;
    void setShowRefresh(bool show, std::function<void()> onRefresh = {});
    // The sync status chip (compact form) in the header's place for it; a previous one goes.
    void showSyncStatus(std::shared_ptr<SyncNotifier> notifier);

    // The realtime dot in the header and the banner under the divider.
    void setShowRealtimeStatus(bool show);
    // Shows both following `state` (the dot after the sync badge, the banner under the divider);
    // none removes and hides them.
    void showRealtimeStatus(std::shared_ptr<ConnectionStateNotifier> state);
    // The filter row under the header's search field; the frame takes ownership.
    void setFilters(QWidget *filters);

    PosHeader *header() const { return m_header; }
    QLineEdit *searchField() const { return m_header->searchField(); }
    QToolButton *searchToggle() const { return m_header->searchToggle(); }
    QLabel *titleLabel() const { return m_header->titleLabel(); }
    QToolButton *settingsButton() const { return m_header->settingsButton(); }
    // Where the realtime banner goes once it exists; shown only while the status is asked for.
    QWidget *realtimeBannerSlot() const { return m_realtimeBanner; }

    void setSettingsAccess(std::function<bool()> allowed)
    {
        m_header->setSettingsAccess(std::move(allowed));
    }

    // The floating button, kept at the lower right corner above the body; none removes it.
    // The frame takes ownership; a previous one is deleted.
    void setFloatingButton(QWidget *button);
    QWidget *floatingButton() const { return m_floating; }

Q_SIGNALS:
    // The header's requests, passed on as they are.
    void searchToggleRequested(bool open);
    void searchTextEdited(const QString &text);
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFloatingButton();

    PosHeader *m_header = nullptr;
    QWidget *m_realtimeBanner = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_floating = nullptr;
};

} // namespace korvane
