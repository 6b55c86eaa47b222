#pragma once

#include "domain/models/auth_user.h"
#include "platform/container/container.h"

#include <QWidget>

#include <memory>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace korvane {

class AccessGate;
class BottomSheet;
class FullScreenSettingsPage;
class UserFormDialog;
class UserManagementController;

// "Kullanıcı Yönetimi": the workstation's local users with their roles; a row opens the edit
// dialog, its "Yetkiler" button the permission sheet, the plus in the title bar the add dialog.
// Users above the signed-in user's rank are listed but locked. Changes go through the user
// management controller, which applies the rank rules; after each one the list is read again.
class UserManagementPage : public QWidget
{
    Q_OBJECT
public:
    explicit UserManagementPage(Container &container, QWidget *parent = nullptr);

    // Reads the users again and rebuilds the list.
    void reload();

    const std::vector<AuthUser> &users() const { return m_users; }
    AccessGate *gate() const { return m_gate; }
    FullScreenSettingsPage *frame() const { return m_frame; }

    UserFormDialog *openAddDialog();
    UserFormDialog *openEditDialog(const QString &userId);
    BottomSheet *openPermissionSheet(const QString &userId);

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildRow(const AuthUser &user, bool isSelf, bool manageable);
    void applyAccess();
    void savePermissions(BottomSheet *sheet, const AuthUser &user, const QStringList &keys);

    Container &m_container;
    std::shared_ptr<UserManagementController> m_controller;
    AccessGate *m_gate = nullptr;
    FullScreenSettingsPage *m_frame = nullptr;
    QToolButton *m_add = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_list = nullptr;
    std::vector<AuthUser> m_users;
};

} // namespace korvane
