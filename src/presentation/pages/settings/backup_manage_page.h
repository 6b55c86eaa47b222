#pragma once

#include "domain/services/backup_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace korvane {

class BackupController;
class Container;
class FullScreenSettingsPage;

// "Yedekleme ve Geri Yükleme": makes a backup of both databases, lists the local backup files
// newest first, shares one or restores one over the live database. Only users who may manage
// the database see more than a refusal. After a restore the program is built again from the
// restored files, so no screen keeps showing what the replaced file held.
class BackupManagePage : public QWidget
{
    Q_OBJECT
public:
    explicit BackupManagePage(Container &container, QWidget *parent = nullptr);

    // Whether the signed-in user was let in when the page was built.
    bool isAllowed() const { return m_frame != nullptr; }
    bool isBusy() const { return m_busy; }
    const QList<BackupFileInfo> &files() const { return m_files; }
    FullScreenSettingsPage *frame() const { return m_frame; }
    QToolButton *newBackupButton() const { return m_newBackup; }

    // What a row shows under the file's name.
    static QString subtitleOf(const BackupFileInfo &file);
    // The part after the last separator, "/" or "\".
    static QString fileNameOf(const QString &path);

    void refresh();
    QCoro::Task<> createBackup();
    QCoro::Task<> restore(QString path);

Q_SIGNALS:
    void closeRequested();

private:
    void setBusy(bool busy);
    void renderList();
    QWidget *buildRow(const BackupFileInfo &file);

    Container &m_container;
    std::shared_ptr<BackupController> m_controller;
    FullScreenSettingsPage *m_frame = nullptr;
    QToolButton *m_newBackup = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<BackupFileInfo> m_files;
    bool m_busy = false;
};

} // namespace korvane
