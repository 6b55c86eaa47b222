/*
 * Shows the user list behind an access gate and rebuilds it from the controller whenever something
 * may have changed. The constructor wires the frame, the gate and a listener on the signed-in
 * user; applyAccess then decides whether the gate opens and, if so, calls reload. reload fills
 * m_users and makes one row per entry, and the dialogs look users up in m_users by id, so an id is
 * valid for as long as the latest read contains it. The dialogs report back through callbacks or
 * signals that end in reload, which keeps rows, locks and labels in step with the stored data.
 */
#include "presentation/pages/admin/user_management_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/user_rank_policy.h"
#include "presentation/pages/admin/permission_sheet.h"
#include "presentation/pages/admin/user_form_dialog.h"
#include "presentation/pages/admin/user_role_labels.h"
#include "presentation/widgets/access_gate.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/auth/auth_providers.h"
#include "providers/auth/user_management_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The first letter of the name in a green circle.
class Avatar : public QWidget
{
public:
    // Spaces around the name are ignored, so "  mert " gives "M"; a name that is empty or all
    // spaces gives "U".
    Avatar(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_letter(name.trimmed().isEmpty() ? QStringLiteral("U")
                                            : name.trimmed().left(1).toUpper())
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryContainer);
        painter.drawEllipse(rect());
        painter.setPen(AppColors::onPrimaryContainer);
        painter.setFont(KitText::font(AppTextStyle::titleMedium, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// A table row that behaves like a button when it has a callback; with an empty callback it ignores
// clicks and keeps the normal cursor.
class UserRow : public QWidget
{
public:
    UserRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        // Tests the member, not the parameter, because the parameter has already been moved from.
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and checks the position, so a user can press a row, drag off it and let
        // go without opening anything.
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Shared way of reporting a failed change: the exception text is read as UTF-8 so Turkish letters
// survive.
void showFailure(const std::exception &error)
{
    AppNotificationHost::show(
            { .text = QString::fromUtf8(error.what()), .backgroundColor = AppColors::error });
}

} // namespace

UserManagementPage::UserManagementPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_controller(container.read(userManagementControllerProvider))
{
    m_add = new QToolButton();
    m_add->setObjectName(QStringLiteral("userAdd"));
    m_add->setIcon(KitIcon::icon(QStringLiteral("add_circle"), AppColors::primary, 24));
    m_add->setIconSize(QSize(24, 24));
    m_add->setToolTip(QStringLiteral("Yeni Kullanıcı Ekle"));
    connect(m_add, &QToolButton::clicked, this, [this] { openAddDialog(); });

    auto *body = new QWidget();
    m_listColumn = new QVBoxLayout(body);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_frame = new FullScreenSettingsPage(
            QStringLiteral("Kullanıcı Yönetimi"), body, { m_add }, true);
    connect(m_frame,
            &FullScreenSettingsPage::closeRequested,
            this,
            &UserManagementPage::closeRequested);
    // The gate wraps the whole frame, so the title bar with its add button is covered by the
    // access decision as well as the list.
    m_gate = new AccessGate(m_frame, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gate);

    // Access is worked out again when the signed-in user changes; the direct call below sets the
    // first state, so the page does not depend on a change to fill itself.
    m_container.listen(currentUserProvider, this, [this] { applyAccess(); });
    applyAccess();
}

void UserManagementPage::applyAccess()
{
    const std::optional<AuthUser> actor = m_controller->actor();
    // No signed-in user is passed on as a null pointer, leaving that case to the policy. The
    // pointer refers to the local optional and must not outlive this call.
    const bool allowed = UserRankPolicy::mayManageUsers(actor ? &*actor : nullptr);
    m_gate->setAllowed(allowed);
    // Users are read only once access is granted, after the gate has been switched.
    if (allowed)
        reload();
}

// Replaces the whole list widget instead of patching rows. Anything holding a row pointer or a
// reference into m_users from before the call is left dangling, so other methods keep ids or
// copies.
void UserManagementPage::reload()
{
    m_users = m_controller->getUsers();
    const std::optional<AuthUser> actor = m_controller->actor();
    // On the first call this is null and the delete does nothing; later it removes the old rows,
    // and the destroyed widget leaves m_listColumn by itself.
    delete m_list;
    m_list = new QWidget();
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_users.empty()) {
        column->addSpacing(48);
        auto *icon = new QLabel(m_list);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("people"), AppColors::hint, 56, 2.0));
        icon->setFixedSize(56, 56);
        icon->setScaledContents(true);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *first = KitText::label(
                QStringLiteral("Henüz kullanıcı eklenmemiş."), AppTextStyle::titleMedium, m_list);
        first->setObjectName(QStringLiteral("usersEmptyTitle"));
        first->setAlignment(Qt::AlignCenter);
        column->addWidget(first);
        auto *second
                = KitText::label(QStringLiteral("Sağ üstteki + butonuyla yeni kullanıcı ekleyin."),
                                 AppTextStyle::bodyMedium,
                                 m_list);
        KitText::setColor(second, AppColors::muted);
        second->setAlignment(Qt::AlignCenter);
        column->addWidget(second);
    } else {
        QList<QWidget *> rows;
        for (const AuthUser &user : m_users) {
            // Without an actor both flags are false, so no row is marked as the user's own and
            // each one is locked.
            const bool isSelf = actor && actor->id() == user.id();
            rows.append(buildRow(user, isSelf, actor && UserRankPolicy::mayManage(*actor, user)));
        }
        column->addWidget(SettingsPageUiHelpers::buildRoundedCard(rows));
    }
    m_listColumn->addWidget(m_list);
}

// Builds one row without a parent; reload hands it on to the rounded card. The manageable flag
// drives four things together: the tap callback, the permissions button, the end icon and its
// tooltip.
QWidget *UserManagementPage::buildRow(const AuthUser &user, bool isSelf, bool manageable)
{
    // The handlers capture this copy of the id because the user reference points into m_users,
    // which the next reload replaces.
    const QString id = user.id();
    std::function<void()> onTap;
    // Left empty for a locked user, which is what turns off clicking in UserRow.
    if (manageable)
        onTap = [this, id] {
            openEditDialog(id);
        };
    auto *row = new UserRow(onTap, nullptr);
    row->setObjectName(QStringLiteral("userRow_") + id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new Avatar(user.name(), row));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *name = KitText::label(user.name() + (isSelf ? QStringLiteral(" (Siz)") : QString()),
                                KitText::font(AppTextStyle::titleSmall, QFont::DemiBold),
                                AppColors::ink,
                                row);
    name->setObjectName(QStringLiteral("userName"));
    texts->addWidget(name);
    auto *role = KitText::label(userRoleLabel(user.role()), AppTextStyle::bodySmall, row);
    KitText::setColor(role, AppColors::muted);
    texts->addWidget(role);
    // The stretch of 1 gives the texts the spare width and pushes the button and end icon to the
    // right edge.
    layout->addLayout(texts, 1);
    auto *permissions = new QPushButton(QStringLiteral("Yetkiler"), row);
    permissions->setObjectName(QStringLiteral("userPermissions"));
    permissions->setProperty("kind", "text");
    permissions->setIcon(KitIcon::icon(QStringLiteral("shield"), AppColors::primary, 18));
    permissions->setEnabled(manageable);
    connect(permissions, &QPushButton::clicked, this, [this, id] { openPermissionSheet(id); });
    layout->addWidget(permissions);
    auto *end = new QLabel(row);
    end->setPixmap(
            KitIcon::pixmap(manageable ? QStringLiteral("chevron_right") : QStringLiteral("lock"),
                            AppColors::hint,
                            18,
                            2.0));
    end->setFixedSize(18, 18);
    end->setScaledContents(true);
    end->setToolTip(manageable ? QString() : UserRankPolicy::higherRankMessage());
    layout->addWidget(end);
    return row;
}

UserFormDialog *UserManagementPage::openAddDialog()
{
    // The dialog calls back after a change; the guarded pointer turns that call into a no-op if
    // the page has been destroyed by then.
    QPointer<UserManagementPage> self(this);
    auto *dialog = new UserFormDialog(m_frame, m_controller, [self] {
        if (self)
            self->reload();
    });
    dialog->open();
    return dialog;
}

// Looks the user up in the last list read and returns null when the id is not there, so callers
// must check the result.
UserFormDialog *UserManagementPage::openEditDialog(const QString &userId)
{
    const auto found = std::find_if(
            m_users.begin(), m_users.end(), [&](const AuthUser &u) { return u.id() == userId; });
    if (found == m_users.end())
        return nullptr;
    const std::optional<AuthUser> actor = m_controller->actor();
    QPointer<UserManagementPage> self(this);
    // The fourth argument tells the dialog whether the signed-in user is editing their own
    // account; with no actor it is false.
    auto *dialog = new UserFormDialog(
            m_frame, m_controller, *found, actor && actor->id() == userId, [self] {
                if (self)
                    self->reload();
            });
    dialog->open();
    return dialog;
}

BottomSheet *UserManagementPage::openPermissionSheet(const QString &userId)
{
    const auto found = std::find_if(
            m_users.begin(), m_users.end(), [&](const AuthUser &u) { return u.id() == userId; });
    if (found == m_users.end())
        return nullptr;
    // A copy, because the save handler below captures the user and can run after a reload has
    // replaced m_users.
    const AuthUser user = *found;
    auto *content = new PermissionSheet(user, m_controller->actor());
    auto *sheet = new BottomSheet(m_frame, content);
    sheet->setObjectName(QStringLiteral("permissionSheet"));
    sheet->setMaxHeightFraction(0.85);
    connect(content,
            &PermissionSheet::saveRequested,
            this,
            [this, sheet, user](const QStringList &keys) { savePermissions(sheet, user, keys); });
    sheet->open();
    return sheet;
}

// Stores the chosen keys as the user's permissions, then refreshes the list and closes the sheet,
// in that order. A failed update returns early and leaves the sheet open, so the choices are not
// lost.
void UserManagementPage::savePermissions(BottomSheet *sheet,
                                         const AuthUser &user,
                                         const QStringList &keys)
{
    try {
        // Only the permissions are named here; the other values come from the user copied when the
        // sheet was opened.
        m_controller->updateUser(user.copyWith({ .permissions = keys }));
    } catch (const std::exception &error) {
        showFailure(error);
        return;
    }
    reload();
    // A sheet already on its way out is not accepted a second time.
    if (sheet && !sheet->isFinishing())
        sheet->accept();
}

} // namespace korvane
