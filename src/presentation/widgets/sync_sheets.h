#pragma once

#include "providers/sync/sync_notifier.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class CircularProgress;

// The details of the sync state, following it while open: the status card, the user-facing
// error, the returns and payments made twice on two workstations, the way to the conflicts and a
// button that starts a cycle at once.
class SyncDetailsSheet : public QWidget
{
    Q_OBJECT
public:
    explicit SyncDetailsSheet(std::shared_ptr<SyncNotifier> notifier, QWidget *parent = nullptr);

    // Opens the sheet as a bottom sheet over `host`.
    static void open(QWidget *host, std::shared_ptr<SyncNotifier> notifier);

    // "09:05:07", or "Bilinmiyor" for none.
    static QString lastSyncTimeText(const std::optional<QDateTime> &at);
    // The count of returns and payments made twice, then the text of each.
    static QString overlapText(const SyncState &state);

    QLabel *cardTitle() const { return m_cardTitle; }
    QLabel *cardText() const { return m_cardText; }
    QLabel *errorBox() const { return m_error; }
    QLabel *overlapBox() const { return m_overlaps; }
    QPushButton *conflictButton() const { return m_conflicts; }
    QPushButton *syncButton() const { return m_sync; }

private:
    void render();
    void showConflictDetailsSheet();

    std::shared_ptr<SyncNotifier> m_notifier;
    QWidget *m_card = nullptr;
    QLabel *m_cardIcon = nullptr;
    QLabel *m_cardTitle = nullptr;
    QLabel *m_cardText = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_overlaps = nullptr;
    QPushButton *m_conflicts = nullptr;
    QPushButton *m_sync = nullptr;
    CircularProgress *m_syncSpinner = nullptr;
};

// The open conflicts as they were when the sheet opened, and their acknowledgement.
class SyncConflictSheet : public QWidget
{
    Q_OBJECT
public:
    static const QString kExplanation;

    explicit SyncConflictSheet(std::shared_ptr<SyncNotifier> notifier, QWidget *parent = nullptr);

    // Opens the sheet over `host` at 65 % of its height.
    static void open(QWidget *host, std::shared_ptr<SyncNotifier> notifier);

    QPushButton *resolveButton() const { return m_resolve; }
    QWidget *list() const { return m_list; }

private:
    void fill();

    std::shared_ptr<SyncNotifier> m_notifier;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPushButton *m_resolve = nullptr;
};

} // namespace korvane
