#pragma once

#include "platform/container/container.h"

#include <QWidget>

class QListView;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace korvane {

class AccessGate;
class ConfirmDialog;
class FullScreenSettingsPage;
class RecoveryItemListModel;
class SqliteException;

// "Veri Kurtarma Merkezi": the recycle bin's products, customers, sales and orders, one tab
// each, newest deletion first. "Kurtar" gives a row back and "Kalıcı Sil" removes it for good
// after the user confirmed; both pass the recovery permission first and go through the recovery
// controller (the gateway, the outbox and the audit trail). Shown to owners, administrators,
// system administrators and holders of "settings:recovery"; it follows the signed-in user.
class RecoveryCenterPage : public QWidget
{
    Q_OBJECT
public:
    // Why a purge that SQLite refused cannot be done, in Turkish: records with history stay.
    static QString purgeRefusal(const SqliteException &error, const QString &kind);

    // The tabs: label and kind.
    static const QList<std::pair<QString, QString>> &tabs();

    explicit RecoveryCenterPage(Container &container, QWidget *parent = nullptr);

    // Lists the selected tab's rows again; a failure keeps the rows shown.
    void reload();
    void selectTab(int index);
    // As the card buttons of `row`.
    void restoreRow(int row);
    void purgeRow(int row);
    // The cloud button: a full download, then the list again.
    void downloadEverything();

    RecoveryItemListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    AccessGate *gate() const { return m_gate; }
    // The confirmation a purge waits for, while it is open.
    ConfirmDialog *pendingConfirmation() const { return m_confirmation; }

Q_SIGNALS:
    void closeRequested();

private:
    void applyAccess();
    void purge(const QString &userId,
               const QString &userName,
               const QString &id,
               const QString &name,
               const QString &kind);
    void refreshViews(const QString &kind);

    Container &m_container;
    AccessGate *m_gate = nullptr;
    FullScreenSettingsPage *m_frame = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QListView *m_list = nullptr;
    RecoveryItemListModel *m_model = nullptr;
    ConfirmDialog *m_confirmation = nullptr;
    bool m_loadedOnce = false;
};

} // namespace korvane
