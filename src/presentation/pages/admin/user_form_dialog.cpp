/*
 * Builds the user form, checks it and turns it into a create, update or delete call on the
 * controller. buildParts() makes the widgets first, because the base class needs the finished
 * content; the private constructor then takes over the pointers and connects the buttons. Whether
 * m_user holds a value decides between adding and editing throughout. submit() and confirmDelete()
 * end in one of two ways: fail() shows the exception's text and keeps the dialog open, complete()
 * runs the callback and closes it.
 */
#include "presentation/pages/admin/user_form_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/user_rank_policy.h"
#include "infrastructure/auth/auth_service.h"
#include "platform/clock/clock.h"
#include "presentation/pages/admin/user_role_labels.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "providers/auth/user_management_controller.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

using Field = UserFormDialog::Field;

// Carries the widget pointers from buildParts() to the private constructor, which copies what it
// needs and frees the struct. The widgets themselves outlive it.
struct UserFormDialog::Parts
{
    QWidget *content = nullptr;
    // Has no entry for the role, which is a combo box; messages has one for it too.
    QMap<Field, QLineEdit *> fields;
    QMap<Field, QLabel *> messages;
    QComboBox *role = nullptr;
    QPushButton *confirm = nullptr;
    QPushButton *cancel = nullptr;
    // Stays null in the add dialog and when users edit themselves.
    QPushButton *remove = nullptr;
    QAction *eye = nullptr;
};

namespace {

// The label serves as placeholder when there is no hint. It is the tooltip in either case, so the
// field's meaning can still be found once text hides the placeholder.
QLineEdit *
lineField(const QString &icon, const QString &label, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint.isEmpty() ? label : hint);
    edit->setToolTip(label);
    edit->addAction(KitIcon::icon(icon, AppColors::muted, 18), QLineEdit::LeadingPosition);
    return edit;
}

// Creates the form for both dialogs; a user without value means adding. The returned struct
// belongs to the caller. The content widget has no parent yet, as the dialog that will hold it
// does not exist at this point.
UserFormDialog::Parts *
buildParts(const std::optional<AuthUser> &actor, const std::optional<AuthUser> &user, bool isSelf)
{
    auto *parts = new UserFormDialog::Parts;
    const bool editing = user.has_value();
    auto *content = new QWidget();
    parts->content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 12);
    column->setSpacing(12);
    auto *title = KitText::label(editing ? user->name() + QStringLiteral(" Düzenle")
                                         : QStringLiteral("Yeni Kullanıcı Ekle"),
                                 AppTextStyle::titleLarge,
                                 content);
    title->setObjectName(QStringLiteral("userFormTitle"));
    title->setContentsMargins(24, 0, 24, 0);
    column->addWidget(title);

    auto *form = new QWidget();
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(24, 4, 24, 4);
    formColumn->setSpacing(4);
    const auto addCaption = [&](const QString &text) {
        auto *caption = KitText::label(text, AppTextStyle::labelMedium, form);
        KitText::setColor(caption, AppColors::muted);
        formColumn->addWidget(caption);
    };
    // Stacks caption, input and a hidden error label, and files the label under its field so that
    // showMessages() can find it. A hidden label takes no room in the layout, so the form grows
    // only when there is an error to show.
    const auto addField = [&](Field field, QWidget *widget, const QString &caption) {
        addCaption(caption);
        formColumn->addWidget(widget);
        auto *message = KitText::label(QString(), AppTextStyle::bodySmall, form);
        message->setObjectName(QStringLiteral("userFormMessage"));
        KitText::setColor(message, AppColors::error);
        message->hide();
        formColumn->addWidget(message);
        parts->messages.insert(field, message);
        formColumn->addSpacing(6);
    };
    // Registers the line edit before placing it, which is what makes it reachable through field().
    // The order of these calls is the order of the inputs on screen.
    const auto addLine = [&](Field field,
                             const QString &icon,
                             const QString &caption,
                             const QString &hint,
                             const QString &preset) {
        auto *edit = lineField(icon, caption, hint, form);
        edit->setText(preset);
        parts->fields.insert(field, edit);
        addField(field, edit, caption);
        return edit;
    };

    addLine(Field::name,
            QStringLiteral("person"),
            QStringLiteral("Ad Soyad"),
            QString(),
            editing ? user->name() : QString());
    addLine(Field::email,
            QStringLiteral("mail"),
            QStringLiteral("E-posta"),
            editing ? QString() : QStringLiteral("ornek@isletme.com"),
            editing ? user->email() : QString());

    parts->role = new QComboBox(form);
    parts->role->setObjectName(QStringLiteral("userFormRole"));
    const UserRole current = editing ? user->role() : UserRole::cashier;
    std::vector<UserRole> offered;
    if (actor)
        offered = UserRankPolicy::assignableRoles(*actor);
    // A user may hold a role the actor cannot give. Without this entry the box would show some
    // other role, and saving a mere name change would also change the role. With two assignable
    // roles and a foreign current one the box has three entries, the current one first.
    if (editing && std::find(offered.begin(), offered.end(), current) == offered.end())
        offered.insert(offered.begin(), current);
    for (UserRole role : offered)
        parts->role->addItem(userRoleLabel(role), int(role));
    // findData() gives -1 when the preselected role is not offered, as can happen when adding; the
    // first entry is taken then.
    parts->role->setCurrentIndex(qMax(0, parts->role->findData(int(current))));
    // A disabled box keeps its current entry, so submit() still reads the unchanged role from it.
    parts->role->setEnabled(!(editing && isSelf));
    addField(Field::role, parts->role, QStringLiteral("Rol"));

    addLine(Field::username,
            QStringLiteral("badge"),
            QStringLiteral("Kullanıcı Adı (Opsiyonel)"),
            QStringLiteral("örn: kasiyer1"),
            editing ? user->username().value_or(QString()) : QString());
    const QString keepHint = QStringLiteral("Değiştirmek istemiyorsanız boş bırakın");
    auto *pin = addLine(Field::pin,
                        QStringLiteral("pin"),
                        editing ? QStringLiteral("Yeni PIN (İsteğe Bağlı)")
                                : QStringLiteral("PIN (Opsiyonel)"),
                        editing ? keepHint : QStringLiteral("Sadece rakam"),
                        QString());
    pin->setMaxLength(6);
    pin->setInputMethodHints(Qt::ImhDigitsOnly);
    // Accepts the empty text as well, because the PIN is optional; letters are refused while
    // typing.
    pin->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), pin));
    pin->setEchoMode(QLineEdit::Password);
    auto *password = addLine(Field::password,
                             QStringLiteral("lock"),
                             editing ? QStringLiteral("Yeni Şifre (İsteğe Bağlı)")
                                     : QStringLiteral("Şifre"),
                             editing ? keepHint : QString(),
                             QString());
    password->setEchoMode(QLineEdit::Password);
    // The object name set below matters beyond styling: togglePasswords() finds this action by it
    // to change the icon.
    parts->eye = password->addAction(KitIcon::icon(QStringLiteral("eye"), AppColors::muted, 18),
                                     QLineEdit::TrailingPosition);
    parts->eye->setObjectName(QStringLiteral("userFormEye"));
    formColumn->addStretch(1);
    // The scroll area takes all the spare height, while title and buttons lie outside it. They
    // stay in view however long the form gets.
    column->addWidget(KitScrollArea::vertical(form, AppColors::surface, content), 1);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 0, 16, 0);
    // Deleting is offered for another, existing user; one's own account gets no such button.
    if (editing && !isSelf) {
        parts->remove = new QPushButton(QStringLiteral("Sil"), content);
        parts->remove->setObjectName(QStringLiteral("userFormDelete"));
        parts->remove->setProperty("kind", "text");
        parts->remove->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; }").arg(AppColors::error.name()));
        buttons->addWidget(parts->remove);
    }
    buttons->addStretch(1);
    parts->cancel = new QPushButton(QStringLiteral("İptal"), content);
    parts->cancel->setObjectName(QStringLiteral("userFormCancel"));
    parts->cancel->setProperty("kind", "text");
    buttons->addWidget(parts->cancel);
    parts->confirm
            = new QPushButton(editing ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"), content);
    parts->confirm->setObjectName(QStringLiteral("userFormConfirm"));
    buttons->addWidget(parts->confirm);
    column->addLayout(buttons);
    return parts;
}

OverlayDialogOptions formOptions()
{
    OverlayDialogOptions options;
    options.cardFromWidth = 600;
    options.maxCardSize = QSize(520, 680);
    options.cornerRadius = 16;
    return options;
}

// Turns blank input into "no value": "  ab " gives "ab" and three spaces give nothing. submit()
// relies on this to tell an optional field left empty from one filled in.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

// The controller is copied rather than moved, because arguments are evaluated in no fixed order
// and the last one still calls controller->actor(). A move could leave that call with a null
// pointer.
UserFormDialog::UserFormDialog(QWidget *host,
                               std::shared_ptr<UserManagementController> controller,
                               std::function<void()> onCompleted)
    : UserFormDialog(host,
                     controller,
                     std::nullopt,
                     false,
                     std::move(onCompleted),
                     buildParts(controller->actor(), std::nullopt, false))
{ }

// Controller and user are both copied here, since buildParts() reads them in the same argument
// list.
UserFormDialog::UserFormDialog(QWidget *host,
                               std::shared_ptr<UserManagementController> controller,
                               AuthUser user,
                               bool isSelf,
                               std::function<void()> onCompleted)
    : UserFormDialog(host,
                     controller,
                     user,
                     isSelf,
                     std::move(onCompleted),
                     buildParts(controller->actor(), user, isSelf))
{ }

UserFormDialog::UserFormDialog(QWidget *host,
                               std::shared_ptr<UserManagementController> controller,
                               std::optional<AuthUser> user,
                               bool isSelf,
                               std::function<void()> onCompleted,
                               Parts *parts)
    : OverlayDialog(host, parts->content, formOptions())
    , m_controller(std::move(controller))
    , m_user(std::move(user))
    , m_isSelf(isSelf)
    , m_onCompleted(std::move(onCompleted))
{
    // Frees the struct when the constructor ends, also if something below throws. The pointers
    // copied into members refer to widgets, not to the struct.
    const std::unique_ptr<Parts> owned(parts);
    setObjectName(m_user ? QStringLiteral("editUserDialog") : QStringLiteral("addUserDialog"));
    m_fields = parts->fields;
    m_messages = parts->messages;
    m_role = parts->role;
    m_confirm = parts->confirm;
    m_delete = parts->remove;
    connect(parts->cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    // Null when buildParts() left the delete button out.
    if (m_delete)
        connect(m_delete, &QPushButton::clicked, this, [this] { confirmDelete(); });
    connect(parts->eye, &QAction::triggered, this, [this] { togglePasswords(); });
}

QMap<Field, QString> UserFormDialog::validate(const QString &name,
                                              const QString &email,
                                              const QString &password,
                                              bool passwordRequired)
{
    QMap<Field, QString> messages;
    if (name.trimmed().isEmpty())
        messages.insert(Field::name, QStringLiteral("Ad Soyad gerekli"));
    if (email.trimmed().isEmpty())
        messages.insert(Field::email, QStringLiteral("E-posta gerekli"));
    else if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')))
        messages.insert(Field::email, QStringLiteral("Geçersiz e-posta"));
    if (passwordRequired && password.trimmed().isEmpty())
        messages.insert(Field::password, QStringLiteral("Şifre gerekli"));
    return messages;
}

void UserFormDialog::setText(Field which, const QString &text)
{
    if (QLineEdit *edit = field(which))
        edit->setText(text);
}

void UserFormDialog::setRole(UserRole role)
{
    // The role must be among the entries offered; for another one findData() gives -1, which
    // clears the selection.
    m_role->setCurrentIndex(m_role->findData(int(role)));
}

QLineEdit *UserFormDialog::field(Field which) const
{
    // Null for Field::role, which has no line edit; callers that take an arbitrary field have to
    // test for it.
    return m_fields.value(which);
}

QString UserFormDialog::message(Field which) const
{
    const QLabel *label = m_messages.value(which);
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the dialog is not on screen yet, and the message would seem to be missing.
    return label && !label->isHidden() ? label->text() : QString();
}

void UserFormDialog::showMessages(const QMap<Field, QString> &messages)
{
    // Goes over the labels, not over the messages, so fields without a new message lose their old
    // text and marking. An empty map therefore clears the form.
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        const QString text = messages.value(it.key());
        it.value()->setText(text);
        it.value()->setVisible(!text.isEmpty());
        if (QLineEdit *edit = field(it.key()))
            KitForm::setInvalid(edit, !text.isEmpty());
    }
}

// Password and PIN are shown and hidden together by the one eye. Its action is looked up by object
// name, as the dialog keeps no pointer to it.
void UserFormDialog::togglePasswords()
{
    m_passwordsShown = !m_passwordsShown;
    const auto mode = m_passwordsShown ? QLineEdit::Normal : QLineEdit::Password;
    field(Field::password)->setEchoMode(mode);
    field(Field::pin)->setEchoMode(mode);
    const QList<QAction *> actions = field(Field::password)->actions();
    for (QAction *action : actions)
        if (action->objectName() == QLatin1String("userFormEye"))
            action->setIcon(KitIcon::icon(m_passwordsShown ? QStringLiteral("eye_off")
                                                           : QStringLiteral("eye"),
                                          AppColors::muted,
                                          18));
}

void UserFormDialog::submit()
{
    const QString name = field(Field::name)->text();
    const QString email = field(Field::email)->text();
    const QString password = field(Field::password)->text();
    const QMap<Field, QString> messages = validate(name, email, password, !m_user);
    // Runs before the early return so that messages of an earlier attempt disappear even when the
    // form is now valid.
    showMessages(messages);
    if (!messages.isEmpty()) {
        KitForm::revealFirstInvalid(this);
        return;
    }
    // Reverses the int(role) stored with the entries in buildParts().
    const UserRole role = UserRole(m_role->currentData().toInt());
    const std::optional<QString> username = trimmedOrNone(field(Field::username)->text());
    const std::optional<QString> pin = trimmedOrNone(field(Field::pin)->text());
    try {
        if (!m_user) {
            // The new user takes over the actor's business code; no actor, no code or an empty
            // code leads to "DEFAULT". The same clock reading makes the id and the creation time,
            // so 5000 ms after the epoch gives "user-5000".
            const std::optional<AuthUser> actor = m_controller->actor();
            const QDateTime now = Clock::instance().now();
            const AuthUser created({
                    .id = QStringLiteral("user-") + QString::number(now.toMSecsSinceEpoch()),
                    .companyId = QString(),
                    .name = name.trimmed(),
                    .email = email.trimmed(),
                    .username = username,
                    .businessCode
                    = actor && actor->businessCode() && !actor->businessCode()->isEmpty()
                            ? *actor->businessCode()
                            : QStringLiteral("DEFAULT"),
                    .role = role,
                    .permissions = AuthService::getPermissionsForRole(role),
                    .createdAt = now,
            });
            m_controller->createUser(created, password.trimmed(), pin);
        } else {
            AuthUser::Changes changes;
            changes.name = name.trimmed();
            changes.email = email.trimmed();
            if (username)
                changes.username = username;
            changes.role = role;
            // Permissions are replaced together with the role. Setting them on each save would let
            // a corrected name overwrite permissions that differ from the role's standard set.
            if (role != m_user->role())
                changes.permissions = AuthService::getPermissionsForRole(role);
            // A blank password or PIN is passed as no value. The changes go into a copy, so after
            // a failure m_user still holds the original and a second attempt starts from it.
            m_controller->updateUser(m_user->copyWith(changes), trimmedOrNone(password), pin);
        }
    } catch (const std::exception &error) {
        fail(error);
        return;
    }
    // Outside the try block, so an exception from the completion callback is not shown as a failed
    // save.
    complete();
}

void UserFormDialog::confirmDelete()
{
    // The add dialog has no user to name or delete.
    if (!m_user)
        return;
    auto *confirm = new ConfirmDialog(
            this,
            { .title = QStringLiteral("Kullanıcıyı Sil"),
              .message = m_user->name()
                      + QStringLiteral(" kullanıcısını silmek istediğinize emin misiniz? Bu işlem "
                                       "geri alınamaz."),
              .confirmLabel = QStringLiteral("Sil"),
              .cancelLabel = QStringLiteral("İptal") });
    confirm->setObjectName(QStringLiteral("deleteUserConfirm"));
    // With the dialog as context object the connection ends when the dialog is destroyed, so the
    // lambda does not run on a dead one. Any result other than Accepted leaves user and form as
    // they were.
    connect(confirm, &ConfirmDialog::finished, this, [this](int result) {
        if (result != HostOverlay::Accepted)
            return;
        try {
            m_controller->deleteUser(m_user->id());
        } catch (const std::exception &error) {
            fail(error);
            return;
        }
        complete();
    });
    confirm->open();
}

void UserFormDialog::fail(const std::exception &error)
{
    // The exception's text reaches the user unchanged and is read as UTF-8, so what the controller
    // throws has to be worded for users.
    AppNotificationHost::show(
            { .text = QString::fromUtf8(error.what()), .backgroundColor = AppColors::error });
}

void UserFormDialog::complete()
{
    // The callback may destroy this dialog, for example by rebuilding the page that hosts it. The
    // QPointer turns null then and accept() is skipped; a plain use of this would touch freed
    // memory.
    QPointer<UserFormDialog> self(this);
    if (m_onCompleted)
        m_onCompleted();
    if (self)
        accept();
}

} // namespace korvane
