#pragma once

#include "domain/models/auth_user.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class UserManagementController;

// The add and the edit dialog of user management, and the edit dialog's delete confirmation.
// They check the form, build the user record and hand it to the controller; the completion
// callback (the page reloads) runs after a change succeeded, and then the dialog closes. A
// refusal or failure of the controller is shown and leaves the dialog open. The role list offers
// only the roles the acting user may give; a user's own role cannot be changed.
class UserFormDialog : public OverlayDialog
{
    Q_OBJECT
public:
    enum class Field { name, email, role, username, pin, password };

    // The add dialog.
    UserFormDialog(QWidget *host,
                   std::shared_ptr<UserManagementController> controller,
                   std::function<void()> onCompleted);
    // The edit dialog of `user`.
    UserFormDialog(QWidget *host,
                   std::shared_ptr<UserManagementController> controller,
                   AuthUser user,
                   bool isSelf,
                   std::function<void()> onCompleted);

    // The messages of the form's rules, by field; empty when the form may be sent.
    static QMap<Field, QString> validate(const QString &name,
                                         const QString &email,
                                         const QString &password,
                                         bool passwordRequired);
    // Fills the text fields as a user would (tests and the page's presets).
    void setText(Field field, const QString &text);
    void setRole(UserRole role);
    QLineEdit *field(Field field) const;
    QComboBox *roleField() const { return m_role; }
    QString message(Field field) const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *deleteButton() const { return m_delete; }
    // Runs the confirming button's work.
    void submit();
    // Opens the delete confirmation (edit dialog only).
    void confirmDelete();

    // The widgets of the form, built before the dialog.
    struct Parts;

private:
    UserFormDialog(QWidget *host,
                   std::shared_ptr<UserManagementController> controller,
                   std::optional<AuthUser> user,
                   bool isSelf,
                   std::function<void()> onCompleted,
                   Parts *parts);

    void showMessages(const QMap<Field, QString> &messages);
    void togglePasswords();
    void fail(const std::exception &error);
    void complete();

    std::shared_ptr<UserManagementController> m_controller;
    std::optional<AuthUser> m_user;
    bool m_isSelf = false;
    std::function<void()> m_onCompleted;
    QMap<Field, QLineEdit *> m_fields;
    QMap<Field, QLabel *> m_messages;
    QComboBox *m_role = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_delete = nullptr;
    bool m_passwordsShown = false;
};

} // namespace korvane
