/*
 * Checks user administration at three levels: the controller against a table of rank cases, the
 * rank policy on a plain list of users, and the page with its form, confirmation and permission
 * sheet. The controller and page tests share the fixture's container and tables, and sign the
 * actor in before anything is changed. A change made in a dialog is followed into the stored user,
 * the audit log and the visible list. Refused and failed changes must leave the user table and the
 * audit log untouched.
 */
#include "presentation/pages/admin/user_management_page.h"

#include "admin_page_fixture.h"
#include "domain/models/permission.h"
#include "domain/services/user_rank_policy.h"
#include "infrastructure/auth/auth_exception.h"
#include "presentation/pages/admin/permission_sheet.h"
#include "presentation/pages/admin/user_form_dialog.h"
#include "presentation/widgets/access_gate.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/korvane_switch.h"
#include "providers/auth/user_management_controller.h"
#include "support/widget_screenshot.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace korvane {
namespace {

using test::AdminPageTest;
using Field = UserFormDialog::Field;

// --- rank rules ------------------------------------------------------------------------------

enum class Act { create, rename, changeRole, grant, remove };

// One attempted change and its expected outcome. The act decides which of the other fields are
// read: create uses only role, changeRole uses target and role, grant uses target and key, and
// rename and remove use only target. The unused ones are left as {} in the table.
struct RankCase
{
    const char *name;
    AuthUser actor;
    Act act;
    QString target; // stored user id (create: the new user's role below)
    UserRole role = UserRole::cashier; // create / changeRole
    QString key; // grant
    // Holds the exact message rather than a flag, so a change that is refused for the wrong reason
    // also fails the test.
    std::optional<QString> refusal; // nullopt: allowed
};

// Builds a user without writing it; store() does that. The id also serves as the name, which the
// tests use to see that a name was not changed. An empty key list stands for the role's defaults,
// so this helper cannot build a user without keys unless the role has none.
AuthUser stored(const char *id, UserRole role, QStringList keys = {})
{
    return AdminPageTest::user(QString::fromLatin1(id),
                               QString::fromLatin1(id),
                               role,
                               keys.isEmpty() ? defaultPermissionKeysForRole(role) : keys);
}

// A manager's default keys plus the one that opens user administration. The signed-in manager and
// the stored row m1 both use this list, so the two agree.
const QStringList kManagerWithUsers = [] {
    QStringList keys = defaultPermissionKeysForRole(UserRole::manager);
    keys << QStringLiteral("settings:users");
    return keys;
}();

// The table spells out the order of ranks. A user may create or promote up to their own rank but
// not above it, and may not edit or remove anyone who ranks higher. Keys follow a similar rule: an
// administrator can give only keys they hold, while an owner can give any. Some rules do not
// depend on rank: nobody changes their own role or removes their own account, and the last stored
// owner stays an owner.
std::vector<RankCase> rankCases()
{
    const AuthUser owner = stored("o1", UserRole::owner);
    // The short key list is deliberate input for the grant cases: "sales:view" is held and can be
    // given, "settings:audit" is not held and is refused.
    const AuthUser admin = stored("a1", UserRole::admin, { "settings:users", "sales:view" });
    const AuthUser manager = stored("m1", UserRole::manager, kManagerWithUsers);
    const AuthUser plainManager = stored("m2", UserRole::manager);
    // Signed in online, never stored on this workstation.
    const AuthUser cloudOwner = stored("o-cloud", UserRole::owner);
    // The two cloud accounts have ids that match no stored row. The last-owner cases depend on
    // this: if o1 acted on o1, the rule about one's own account would apply, and the signed-in
    // cloud owner does not count as a second stored owner.
    const AuthUser cloudSysadmin = stored("s-cloud", UserRole::sysadmin);
    return {
        { "NoUsersKeyNoAccess",
          plainManager,
          Act::create,
          {},
          UserRole::staff,
          {},
          UserRankPolicy::noAccessMessage() },
        { "ManagerCreatesCashier", manager, Act::create, {}, UserRole::cashier, {}, std::nullopt },
        { "ManagerCreatesManager", manager, Act::create, {}, UserRole::manager, {}, std::nullopt },
        { "ManagerCannotCreateAdmin",
          manager,
          Act::create,
          {},
          UserRole::admin,
          {},
          UserRankPolicy::higherRoleMessage() },
        { "ManagerCannotEditAdmin",
          manager,
          Act::rename,
          "a1",
          {},
          {},
          UserRankPolicy::higherRankMessage() },
        { "ManagerRemovesCashier", manager, Act::remove, "c1", {}, {}, std::nullopt },
        { "ManagerEditsSelf", manager, Act::rename, "m1", {}, {}, std::nullopt },
        { "AdminCannotRaiseToOwner",
          admin,
          Act::changeRole,
          "c1",
          UserRole::owner,
          {},
          UserRankPolicy::higherRoleMessage() },
        { "AdminRaisesToAdmin", admin, Act::changeRole, "c1", UserRole::admin, {}, std::nullopt },
        { "NobodyChangesOwnRole",
          admin,
          Act::changeRole,
          "a1",
          UserRole::manager,
          {},
          UserRankPolicy::ownRoleMessage() },
        { "NobodyRemovesThemselves",
          admin,
          Act::remove,
          "a1",
          {},
          {},
          UserRankPolicy::ownAccountMessage() },
        { "AdminCannotRemoveOwner",
          admin,
          Act::remove,
          "o1",
          {},
          {},
          UserRankPolicy::higherRankMessage() },
        { "AdminGivesOwnKey", admin, Act::grant, "c1", {}, "sales:view", std::nullopt },
        { "AdminCannotGiveForeignKey",
          admin,
          Act::grant,
          "c1",
          {},
          "settings:audit",
          UserRankPolicy::foreignKeyMessage() },
        { "OwnerGivesAnyKey", owner, Act::grant, "c1", {}, "settings:recovery", std::nullopt },
        { "OwnerRemovesSysadminBelow", owner, Act::remove, "s1", {}, {}, std::nullopt },
        { "SysadminCannotTouchOwner",
          cloudSysadmin,
          Act::rename,
          "o1",
          {},
          {},
          UserRankPolicy::higherRankMessage() },
        { "LastOwnerStays",
          cloudOwner,
          Act::remove,
          "o1",
          {},
          {},
          UserRankPolicy::lastOwnerMessage() },
        { "LastOwnerIsNotDemoted",
          cloudOwner,
          Act::changeRole,
          "o1",
          UserRole::admin,
          {},
          UserRankPolicy::lastOwnerMessage() },
    };
}

// GoogleTest calls this to print the case name when a case fails.
void PrintTo(const RankCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds only the parameter interface, since the fixture already derives from the GoogleTest base
// class.
class UserRankRulesTest
    : public AdminPageTest
    , public ::testing::WithParamInterface<RankCase>
{
};

// Runs one change through the controller and turns the outcome into an optional message. The user
// table, the plain log and the chained trail are then checked for either a complete change or none
// at all.
TEST_P(UserRankRulesTest, TheControllerAppliesTheRankRules)
{
    // One owner, one of every other role.
    for (const AuthUser &u : { stored("o1", UserRole::owner),
                               stored("a1", UserRole::admin, { "settings:users", "sales:view" }),
                               stored("s1", UserRole::sysadmin),
                               stored("m1", UserRole::manager, kManagerWithUsers),
                               stored("m2", UserRole::manager),
                               stored("c1", UserRole::cashier) })
        store(u);
    const RankCase &c = GetParam();
    // The actor signs in after the rows are stored, and need not be one of them: the cloud
    // accounts act without a stored row.
    signIn(c.actor);
    const auto controller = box->read(userManagementControllerProvider);
    // Asks the controller for the users on each call, so a lookup after the change shows the
    // current state and not an earlier copy.
    const auto find = [&](const QString &id) -> std::optional<AuthUser> {
        for (const AuthUser &u : controller->getUsers())
            if (u.id() == id)
                return u;
        return std::nullopt;
    };
    // Counted after the rows are stored and before the attempt, so a refused create or remove
    // would show up as a difference.
    const qint64 before = count(QStringLiteral("users"));
    // Stays empty when nothing is thrown, which is exactly the value the allowed cases expect.
    std::optional<QString> refusal;
    try {
        switch (c.act) {
        case Act::create:
            controller->createUser(stored("new", c.role), QStringLiteral("parola"));
            break;
        case Act::rename:
            controller->updateUser(find(c.target)->copyWith({ .name = QStringLiteral("Yeni Ad") }));
            break;
        case Act::changeRole:
            // The role and its default keys are sent together, which matches what the edit dialog
            // stores when a role is changed.
            controller->updateUser(find(c.target)->copyWith(AuthUser::Changes {
                    .role = c.role, .permissions = defaultPermissionKeysForRole(c.role) }));
            break;
        case Act::grant: {
            // Starts from the keys the target already has, so the appended key is the only
            // difference the rules have to judge.
            QStringList keys = find(c.target)->permissions();
            keys << c.key;
            controller->updateUser(find(c.target)->copyWith({ .permissions = keys }));
            break;
        }
        case Act::remove:
            controller->deleteUser(c.target);
            break;
        }
    } catch (const auth::AuthException &e) {
        // Only an AuthException counts as a refusal. An exception of another kind is not caught
        // here and fails the test.
        refusal = e.message();
    }
    EXPECT_EQ(refusal, c.refusal);
    const qint64 logged = count(QStringLiteral("audit_logs"));
    const qint64 chained = count(QStringLiteral("audit_events"));
    if (c.refusal) {
        EXPECT_EQ(logged, 0) << "a refused change is not recorded";
        EXPECT_EQ(chained, 0);
        EXPECT_EQ(count(QStringLiteral("users")), before);
        // A create has no target to look up, and a refused remove is already covered by the user
        // count. For the others the name must still equal the id, as stored() set it.
        if (!c.target.isEmpty() && c.act != Act::remove) {
            EXPECT_EQ(find(c.target)->name(), c.target) << "nothing was written";
        }
    } else {
        EXPECT_EQ(logged, 1);
        EXPECT_EQ(chained, 1) << "every change also reaches the chained trail";
        // The change must also leave the chain of events verifiable, not just add an entry to it.
        EXPECT_TRUE(box->read(auditControllerProvider)->verifyIntegrity());
    }
}

// Each case becomes a separately named test, so the names in the table have to be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(Cases,
                         UserRankRulesTest,
                         ::testing::ValuesIn(rankCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Calls the policy directly with a hand-made list, because the stored rows of the test above
// include an owner and this rule concerns a workstation without one. The acting sysadmin is
// missing from the list and so does not count as a remaining administrator.
TEST(UserRankPolicy, TheLastAdministeringUserStays)
{
    // A workstation without an owner row: its only administrator cannot go.
    const AuthUser sysadmin = stored("s-cloud", UserRole::sysadmin);
    const AuthUser admin = stored("a1", UserRole::admin);
    const std::vector<AuthUser> users { admin, stored("c1", UserRole::cashier) };
    EXPECT_EQ(UserRankPolicy::deleteRefusal(&sysadmin, admin, users),
              UserRankPolicy::lastAdministratorMessage());
    // Demoting the only administrator to manager has the same effect as a deletion and is refused
    // with the same message.
    EXPECT_EQ(UserRankPolicy::updateRefusal(
                      &sysadmin, admin, admin.copyWith({ .role = UserRole::manager }), users),
              UserRankPolicy::lastAdministratorMessage());
    // A sysadmin still administers, so this role change leaves someone in charge and is allowed.
    EXPECT_EQ(UserRankPolicy::updateRefusal(
                      &sysadmin, admin, admin.copyWith({ .role = UserRole::sysadmin }), users),
              std::nullopt);
}

// --- the page --------------------------------------------------------------------------------

class UserManagementPageTest : public AdminPageTest
{
protected:
    // Stores an owner, the administrator and a cashier, so the page tests count from three users.
    // The administrator signs in before the page is built, so the first list is already drawn for
    // that user.
    void SetUp() override
    {
        AdminPageTest::SetUp();
        store(stored("o1", UserRole::owner));
        store(admin);
        store(stored("c1", UserRole::cashier));
        signIn(admin);
        page = std::make_unique<UserManagementPage>(*box);
        page->resize(1366, 768);
        page->show();
        test::processEvents();
    }

    // Reads the labels in the widget tree, so it reports what the page shows and not what is
    // stored. findChildren() follows the order of the children, so the result also tells the order
    // of the rows.
    QStringList names() const
    {
        QStringList shown;
        for (const QLabel *label : page->findChildren<QLabel *>(QStringLiteral("userName")))
            shown << label->text();
        return shown;
    }
    // Gives null when the user has no row. The callers use the result directly, so the id must
    // belong to a listed user.
    QWidget *row(const char *id) const
    {
        return page->findChild<QWidget *>(QStringLiteral("userRow_") + QString::fromLatin1(id));
    }
    // The query sets no order. Callers first assert that there is exactly one row and then read it
    // by index.
    Rows auditLogs()
    {
        return gateway.rawQuery(QStringLiteral("SELECT action, details FROM audit_logs"));
    }

    // The quotation marks in the name have to reach the list unchanged. "settings:users" is added
    // to the role's defaults because the page opens only for a user who holds that key.
    const AuthUser admin = AdminPageTest::user(
            QStringLiteral("a1"), QStringLiteral("Ayşe \"Usta\""), UserRole::admin, [] {
                QStringList keys = defaultPermissionKeysForRole(UserRole::admin);
                keys << QStringLiteral("settings:users");
                return keys;
            }());
    std::unique_ptr<UserManagementPage> page;
};

TEST_F(UserManagementPageTest, ListsUsersAndLocksThoseAboveTheSignedInUser)
{
    // The signed-in user is marked with "(Siz)", and the order of the rows is part of the check.
    EXPECT_EQ(names(), QStringList({ "Ayşe \"Usta\" (Siz)", "c1", "o1" }));
    // The owner ranks above the administrator, so the button in that row is disabled, while the
    // cashier's row stays usable.
    EXPECT_FALSE(
            row("o1")->findChild<QPushButton *>(QStringLiteral("userPermissions"))->isEnabled());
    EXPECT_TRUE(
            row("c1")->findChild<QPushButton *>(QStringLiteral("userPermissions"))->isEnabled());
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("user_management_1366"));
    test::grabToPng(page.get(), QSize(480, 800), QStringLiteral("user_management_480"));

    // Without the users key the page shows nothing of the list.
    signIn(stored("m9", UserRole::manager));
    // The manager has only the default keys, without "settings:users". The page is already open,
    // so its gate has to react to the new sign-in.
    EXPECT_FALSE(page->gate()->isAllowed());
}

// Uses the base fixture directly, because the set-up of the page tests would already have stored
// three users.
TEST_F(AdminPageTest, AnEmptyUsersTableShowsTheEmptyStateAndStillAdds)
{
    // Signed in online; nothing stored on this workstation yet.
    signIn(user(QStringLiteral("o-cloud"), QStringLiteral("Sahip"), UserRole::owner));
    UserManagementPage page(*box);
    page.resize(1366, 768);
    page.show();
    const auto *empty = page.findChild<QLabel *>(QStringLiteral("usersEmptyTitle"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("Henüz kullanıcı eklenmemiş."));
    UserFormDialog *dialog = page.openAddDialog();
    dialog->setText(Field::name, QStringLiteral("İlk Kasiyer"));
    dialog->setText(Field::email, QStringLiteral("kasa@example.com"));
    dialog->setText(Field::password, QStringLiteral("parola"));
    dialog->confirmButton()->click();
    EXPECT_EQ(page.users().size(), 1u);
    // The label must be gone from the widget tree; one that was merely hidden would still be found
    // here.
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("usersEmptyTitle")), nullptr);
}

TEST_F(UserManagementPageTest, TheAddDialogChecksTheFormAndCreatesWithTheRoleDefaults)
{
    UserFormDialog *dialog = page->openAddDialog();
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("user_add_dialog_1366"));
    // Only roles up to the administrator's own; the cashier is preset.
    QStringList roles;
    // Owner and sysadmin are missing from the choices because both rank above the signed-in
    // administrator.
    for (int i = 0; i < dialog->roleField()->count(); ++i)
        roles << dialog->roleField()->itemText(i);
    EXPECT_EQ(roles, QStringList({ "Yönetici", "Müdür", "Kasiyer", "Personel" }));
    EXPECT_EQ(dialog->roleField()->currentText(), QStringLiteral("Kasiyer"));

    EXPECT_TRUE(dialog->message(Field::name).isEmpty()) << "no message before the first press";
    // The address has no @ sign, and name and password are still empty, so one press must produce
    // three messages together.
    dialog->setText(Field::email, QStringLiteral("kasa-at-example"));
    dialog->confirmButton()->click();
    EXPECT_EQ(dialog->message(Field::name), QStringLiteral("Ad Soyad gerekli"));
    EXPECT_EQ(dialog->message(Field::email), QStringLiteral("Geçersiz e-posta"));
    EXPECT_EQ(dialog->message(Field::password), QStringLiteral("Şifre gerekli"));
    test::grabToPng(page.get(), QSize(480, 800), QStringLiteral("user_add_dialog_errors_480"));
    // A form with errors creates nothing: the three users from the set-up remain.
    EXPECT_EQ(count(QStringLiteral("users")), 3);

    dialog->setText(Field::name, QStringLiteral("  Mehmet Kaya "));
    // This address passes the form check although nothing follows the dot. No user name is
    // entered, and the new user is found under the address further down.
    dialog->setText(Field::email, QStringLiteral("a@b."));
    dialog->setText(Field::password, QStringLiteral(" x "));
    // Typed key by key so that the field can reject single characters: of "12ab34" only "1234"
    // remains.
    QTest::keyClicks(dialog->field(Field::pin), QStringLiteral("12ab34"));
    EXPECT_EQ(dialog->field(Field::pin)->text(), QStringLiteral("1234")) << "digits only";
    dialog->setRole(UserRole::manager);
    // The eye shows the password and the PIN together.
    EXPECT_EQ(dialog->field(Field::pin)->echoMode(), QLineEdit::Password);
    // The eye is an action inside the password field and is found by its object name. Triggering
    // it once must switch both fields to plain text.
    for (QAction *action : dialog->field(Field::password)->actions())
        if (action->objectName() == QLatin1String("userFormEye"))
            action->trigger();
    EXPECT_EQ(dialog->field(Field::password)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog->field(Field::pin)->echoMode(), QLineEdit::Normal);
    // The dialog may be deleted after it closes. The guarded pointer then becomes null, and the
    // wait accepts either that or a dialog that is closing.
    QPointer<UserFormDialog> alive(dialog);
    dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !alive || alive->isFinishing(); }));

    EXPECT_EQ(names().size(), 4);
    EXPECT_TRUE(names().contains(QStringLiteral("Mehmet Kaya")));
    const std::optional<AuthUser> created = users->findByUsername(QStringLiteral("a@b."));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->role(), UserRole::manager);
    EXPECT_EQ(created->permissions(), AuthService::getPermissionsForRole(UserRole::manager));
    EXPECT_EQ(created->businessCode(), QStringLiteral("DEFAULT"));
    EXPECT_TRUE(created->id().startsWith(QStringLiteral("user-")));
    // The password was entered as " x ", and the stored hash matches "x", so the surrounding
    // spaces were removed before hashing.
    EXPECT_TRUE(
            hashes->verifyPassword(QStringLiteral("x"), *users->getPasswordHash(created->id())));
    const Rows logs = auditLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["action"], "user_created");
    // Compares the whole text, so the order of the fields is fixed and nothing else, such as the
    // address or the password, may appear in the record.
    EXPECT_EQ(logs[0]["details"].get<QString>(),
              QStringLiteral(R"({"id":"%1","name":"Mehmet Kaya","role":"manager"})")
                      .arg(created->id()));
}

TEST_F(UserManagementPageTest, EditingKeepsOrResetsKeysAndSelfEditsKeepTheRole)
{
    // The signed-in user's own dialog: no role change, no deletion.
    UserFormDialog *own = page->openEditDialog(QStringLiteral("a1"));
    EXPECT_FALSE(own->roleField()->isEnabled());
    EXPECT_EQ(own->roleField()->currentText(), QStringLiteral("Yönetici"));
    // The user's own dialog has no delete button at all, rather than a disabled one.
    EXPECT_EQ(own->deleteButton(), nullptr);
    own->reject();

    // A cashier with a key of their own: a new name keeps it, a new role replaces the list.
    AuthUser cashier = *users->findByUsername(QStringLiteral("c1"));
    // The extra key is written through the service and not through the page, so the page has to
    // reload before the dialog opens with the new list.
    QStringList keys = cashier.permissions();
    keys << QStringLiteral("reports:view");
    auth->updateUser(cashier.copyWith({ .permissions = keys }));
    page->reload();
    UserFormDialog *edit = page->openEditDialog(QStringLiteral("c1"));
    ASSERT_NE(edit->deleteButton(), nullptr);
    edit->setText(Field::name, QStringLiteral("Kasa Bir"));
    edit->setText(Field::username, QString());
    edit->confirmButton()->click();
    // The local object is only a copy from before the edit, so the user is read again after each
    // save.
    cashier = *users->findByUsername(QStringLiteral("c1"));
    EXPECT_EQ(cashier.name(), QStringLiteral("Kasa Bir"));
    EXPECT_TRUE(cashier.hasPermission(QStringLiteral("reports:view")));
    EXPECT_EQ(cashier.username(), QStringLiteral("c1"))
            << "an empty user name keeps the stored one";

    edit = page->openEditDialog(QStringLiteral("c1"));
    edit->setRole(UserRole::staff);
    edit->confirmButton()->click();
    cashier = *users->findByUsername(QStringLiteral("c1"));
    EXPECT_EQ(cashier.role(), UserRole::staff);
    // Compares the complete list: the key that was added by hand must not survive next to the
    // defaults of the new role.
    EXPECT_EQ(cashier.permissions(), AuthService::getPermissionsForRole(UserRole::staff));
}

TEST_F(UserManagementPageTest, AFailedChangeIsShownAndTheDialogStaysOpen)
{
    // The order matters: the dialog opens while c1 still exists, and the row disappears behind it.
    // Saving then works on a user who is no longer stored.
    UserFormDialog *edit = page->openEditDialog(QStringLiteral("c1"));
    auth->deleteUser(QStringLiteral("c1")); // removed meanwhile, for instance by a sync
    edit->setText(Field::name, QStringLiteral("Kasa Bir"));
    edit->confirmButton()->click();
    EXPECT_EQ(notice(), QStringLiteral("Kullanıcı bulunamadı."));
    EXPECT_FALSE(edit->isFinishing());
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
    // Three users minus the removed cashier. A save that inserted a missing row would bring the
    // count back to three.
    EXPECT_EQ(count(QStringLiteral("users")), 2) << "nothing was written back";
}

TEST_F(UserManagementPageTest, DeletionAsksFirstAndClosesBothDialogs)
{
    // Guarded, because a confirmed deletion closes this dialog as well and it may be gone by the
    // time the test looks at it again.
    QPointer<UserFormDialog> edit = page->openEditDialog(QStringLiteral("c1"));
    edit->deleteButton()->click();
    auto *confirm = edit->findChild<ConfirmDialog *>(QStringLiteral("deleteUserConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel *>(QStringLiteral("confirmMessage"))->text(),
              QStringLiteral("c1 kullanıcısını silmek istediğinize emin misiniz? Bu işlem geri "
                             "alınamaz."));
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("user_delete_confirm_1366"));
    confirm->cancelButton()->click();
    EXPECT_EQ(count(QStringLiteral("users")), 3);
    EXPECT_FALSE(edit->isFinishing()) << "İptal closes the question only";

    edit->deleteButton()->click();
    // The cancelled question may still be a child of the dialog, so the last one in the list is
    // taken, which is the one just opened.
    edit->findChildren<ConfirmDialog *>().last()->confirmButton()->click();
    EXPECT_EQ(count(QStringLiteral("users")), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !edit || edit->isFinishing(); }));
    EXPECT_EQ(names(), QStringList({ "Ayşe \"Usta\" (Siz)", "o1" }));
    const Rows logs = auditLogs();
    ASSERT_EQ(logs.size(), 1u);
    // The record of a deletion holds only the id, unlike those of a creation or an update.
    EXPECT_EQ(logs[0]["details"], R"({"id":"c1"})");
}

TEST_F(UserManagementPageTest, ThePermissionSheetTogglesGroupsAndSavesTheWorkingCopy)
{
    // The cashier holds one key outside the sheet's groups.
    AuthUser cashier = *users->findByUsername(QStringLiteral("c1"));
    // "sales:view" belongs to the first group and "settings:printer" to none, so the test can
    // follow both through the group switches. The counter below includes the ungrouped key as
    // well: 2 of 31.
    auth->updateUser(
            cashier.copyWith({ .permissions = QStringList { "sales:view", "settings:printer" } }));
    page->reload();
    BottomSheet *sheet = page->openPermissionSheet(QStringLiteral("c1"));
    // The sheet hands out its content as a general widget. The cast holds because
    // openPermissionSheet() fills the sheet with a PermissionSheet.
    auto *content = static_cast<PermissionSheet *>(sheet->content());
    EXPECT_EQ(content->counterText(), QStringLiteral("2 / 31 yetki aktif"));

    content->toggleGroup(0); // selects the rest of "Satış" without doubling "sales:view"
    // The three missing keys are appended behind those already held, so the key outside the group
    // keeps its place.
    EXPECT_EQ(content->keys(),
              QStringList({ "sales:view",
                            "settings:printer",
                            "sales:create",
                            "sales:edit",
                            "sales:print" }));
    content->toggleGroup(0); // all selected: clears the group
    // Clearing removes the whole group, including "sales:view", which the cashier held before the
    // sheet opened. The key outside the groups is not touched.
    EXPECT_EQ(content->keys(), QStringList({ "settings:printer" }));
    content->toggleKey(QStringLiteral("customers:view"));
    // One key is changed through the method and one through its switch; both must end up in the
    // same working copy.
    content->findChild<KorvaneSwitch *>(QStringLiteral("permissionSwitch_reports:view"))->click();
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("permission_sheet_1366"));
    test::grabToPng(page.get(), QSize(480, 800), QStringLiteral("permission_sheet_480"));

    QPointer<BottomSheet> alive(sheet);
    content->saveButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !alive || alive->isFinishing(); }));
    cashier = *users->findByUsername(QStringLiteral("c1"));
    // The saved list replaces the stored one and keeps the order of the working copy.
    EXPECT_EQ(cashier.permissions(),
              QStringList({ "settings:printer", "customers:view", "reports:view" }));
    const Rows logs = auditLogs();
    // Several switches followed by one save give one record, and its details do not list the keys.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["action"], "user_updated");
    EXPECT_EQ(logs[0]["details"], R"({"id":"c1","name":"c1","role":"cashier"})");
}

TEST_F(UserManagementPageTest, TheSheetOffersOnlyKeysTheActorMayGive)
{
    // An administrator whose list lacks "reports:financial" cannot give it.
    AuthUser limited
            = admin.copyWith({ .permissions = QStringList { "settings:users", "sales:view" } });
    // The shortened list is stored and also signed in, so the stored row and the acting user agree
    // before the sheet opens.
    auth->updateUser(limited);
    signIn(limited);
    BottomSheet *sheet = page->openPermissionSheet(QStringLiteral("c1"));
    auto *content = static_cast<PermissionSheet *>(sheet->content());
    const QStringList before = content->keys();
    content->toggleKey(QStringLiteral("reports:financial"));
    // A key that may not be given is ignored without an error, and the working copy stays as it
    // was.
    EXPECT_EQ(content->keys(), before);
    EXPECT_FALSE(content->findChild<QWidget *>(QStringLiteral("permissionRow_reports:financial"))
                         ->isEnabled());
    // A key the administrator holds goes off and on again.
    content->toggleKey(QStringLiteral("sales:view"));
    // The first press takes the key away and this one puts it back, so a key the administrator
    // holds works in both directions.
    content->toggleKey(QStringLiteral("sales:view"));
    EXPECT_TRUE(content->keys().contains(QStringLiteral("sales:view")));
    content->toggleGroup(5); // "Raporlar": only what may be given is added
    EXPECT_TRUE(content->keys().contains(QStringLiteral("sales:view")));
    // Switching a whole group must not become a way around the limit on a single key.
    EXPECT_FALSE(content->keys().contains(QStringLiteral("reports:financial")));
}

} // namespace
} // namespace korvane
