#pragma once

#include "domain/models/user_role.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace korvane {

class AuthUser;
class Container;
class HostOverlay;

// "Hesabım": the signed-in user's own account — name, e-mail, role and permission keys — with
// the name receipts show, handing the workstation over, the password change, why recent
// sessions ended, and signing out. Holds no state of its own: it follows the signed-in user.
class AccountPage : public QWidget
{
    Q_OBJECT
public:
    explicit AccountPage(Container &container, QWidget *parent = nullptr);

    static QString roleLabel(UserRole role);
    // The first character of the name upper-cased by the plain rule, "?" for an empty name.
    static QString initialOf(const QString &name);

    HostOverlay *showEditNameDialog();
    HostOverlay *showChangePasswordDialog();
    HostOverlay *showLogoutHistoryDialog();
    // Signs out with `reason` and goes to the sign-in screen.
    void signOut(const QString &reason);

private:
    void rebuild();
    QWidget *buildSignedIn(const AuthUser &user);
    QWidget *buildSignedOut();
    static QCoro::Task<> runSignOut(QPointer<AccountPage> self, QString reason);
    static QCoro::Task<> runRename(QPointer<AccountPage> self, QString name);

    Container &m_container;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace korvane
