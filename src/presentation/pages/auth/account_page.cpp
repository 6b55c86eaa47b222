/*
 * Shows the signed-in user's account, or a sign-in prompt when there is no user, and offers
 * sign-out, renaming, password change and a logout history. The auth notifier is the shared state:
 * each change it signals makes rebuild throw the old body away and build a new one. Dialogs read
 * the notifier again when they open instead of relying on what the page was built from. Work that
 * takes time runs in coroutines, which copy what they need up front and check after waiting that
 * the page or dialog still exists.
 */
#include "presentation/pages/auth/account_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/models/auth_user.h"
#include "platform/json/json.h"
#include "presentation/pages/auth/auth_dialogs.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/korvane_surface.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Common look of the success messages after a rename or a password change; callers may adjust the
// result, as the password change does with its duration.
const AppNotification confirmation(const QString &text)
{
    AppNotification n;
    n.text = text;
    n.backgroundColor = AppColors::primary;
    return n;
}

// Converts to the computer's time zone before formatting: 21:30:00 in UTC reads 00:30:00 on the
// next day in a UTC+3 zone.
QString localTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Reads one field of a history entry without failing on odd data. A non-object, a missing key or a
// null gives an empty string; a value that is not a string is shown as its JSON text, so the
// number 401 becomes "401". The checks run left to right, so the key is looked up only in an
// object that has it.
QString textOf(const Json &entry, const char *key)
{
    if (!entry.is_object() || !entry.contains(key) || entry[key].is_null())
        return {};
    const Json &value = entry[key];
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

// A white card holding a row: green icon, bold title over its subtitle, a chevron.
QPushButton *accountAction(const QString &icon, const QString &title, const QString &subtitle)
{
    auto *row = new QPushButton;
    // The name is built from the title, as in "action:Şifre Değiştir", so changing a title also
    // changes the name the button can be found by.
    row->setObjectName(QStringLiteral("action:") + title);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(
            QStringLiteral(
                    "QPushButton { background: white; border: 1px solid %1;"
                    " border-radius: 12px; padding: 0px; text-align: left; min-height: 64px; }"
                    "QPushButton:hover { background: %2; }")
                    .arg(AppColors::border.name(), AppColors::pageBackground.name()));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    auto *iconLabel = new QLabel(row);
    // Drawn for the pixel ratio of the screen so the icon stays sharp on scaled displays.
    iconLabel->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 24, row->devicePixelRatioF()));
    layout->addWidget(iconLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(KitText::label(
            title, KitText::font(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink, row));
    auto *sub = KitText::label(subtitle, AppTextStyle::bodySmall, row);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    auto *chevron = new QLabel(row);
    chevron->setPixmap(KitIcon::pixmap(
            QStringLiteral("chevron_right"), AppColors::muted, 20, row->devicePixelRatioF()));
    layout->addWidget(chevron);
    // Labels would otherwise sit between the mouse and the button. This has to come after the last
    // label is created, since it covers just the ones that exist at this point.
    for (QLabel *label : row->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button works out its size hint from its own text and icon, which are empty here, and
    // not from the layout inside it, so the minimum gives the card its height.
    row->setMinimumHeight(64);
    return row;
}

} // namespace

// Builds the page once directly, then again on each change of the notifier.
AccountPage::AccountPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("accountPage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    const auto auth = m_container.read(authNotifierProvider);
    // With the page as receiver, Qt drops the connection when the page is destroyed.
    connect(auth.get(), &StateNotifierBase::changed, this, &AccountPage::rebuild);
    rebuild();
}

// Wording separate from userRoleLabel: the owner reads "İşletme Sahibi" here and "Kurucu/Sahip"
// there, while the other five roles match. A new role needs a case in both.
QString AccountPage::roleLabel(UserRole role)
{
    switch (role) {
    case UserRole::owner:
        return QStringLiteral("İşletme Sahibi");
    case UserRole::admin:
        return QStringLiteral("Yönetici");
    case UserRole::sysadmin:
        return QStringLiteral("Sistem Yöneticisi");
    case UserRole::manager:
        return QStringLiteral("Müdür");
    case UserRole::cashier:
        return QStringLiteral("Kasiyer");
    case UserRole::staff:
        return QStringLiteral("Personel");
    }
    return {};
}

// An empty name gives "?", otherwise the first character in upper case, so "mert" gives "M".
QString AccountPage::initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// Swaps in a completely new frame. State held by the old widgets goes with them; the permission
// list, for example, is folded again after a rebuild.
void AccountPage::rebuild()
{
    // Used during this call only. The click handlers made by the builders capture the page, not
    // this user, and so never see an outdated one.
    const AuthUser *user = m_container.read(authNotifierProvider)->state().valueOrNull();
    QWidget *body = user ? buildSignedIn(*user) : buildSignedOut();
    auto *frame = new FullScreenSettingsPage(QStringLiteral("Hesabım"), body, {}, false, this);
    connect(frame, &FullScreenSettingsPage::closeRequested, this, [this] {
        const auto router = m_container.read(routerProvider);
        // Opened over another screen, closing returns there; opened directly there is nothing to
        // pop, so it goes home.
        if (router->canPop())
            router->pop();
        else
            router->go(AppRoutes::home);
    });
    // A rebuild can be set off from inside a click on the old body, for instance by signing out,
    // so that body must survive until control is back in the event loop. Hiding it at once keeps
    // the two from showing together. On the first call there is nothing to remove.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // Holds the whole frame, title bar included, and not just the body built above.
    m_body = frame;
    m_layout->addWidget(frame);
}

// Shown when the notifier has no user value. The equal stretches at the top and bottom keep the
// prompt in the vertical middle.
QWidget *AccountPage::buildSignedOut()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->addStretch(1);
    auto *icon = new QLabel(body);
    icon->setPixmap(KitIcon::pixmap(
            QStringLiteral("account_circle"), AppColors::hint, 80, body->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = KitText::label(QStringLiteral("Aktif kullanıcı oturumu bulunamadı."),
                                 KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                 AppColors::ink,
                                 body);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *line = KitText::label(
            QStringLiteral("Lütfen tekrar giriş yapın."), AppTextStyle::bodyMedium, body);
    KitText::setColor(line, AppColors::muted);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    auto *signIn = new QPushButton(KitIcon::icon(QStringLiteral("login"), Qt::white, 20),
                                   QStringLiteral("Giriş Yap"),
                                   body);
    signIn->setObjectName(QStringLiteral("Giriş Yap"));
    connect(signIn, &QPushButton::clicked, this, [this] {
        m_container.read(routerProvider)->go(AppRoutes::login);
    });
    layout->addWidget(signIn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return body;
}

// Builds the profile card, the action cards and the sign-out button inside a scroll area, which
// lets a long permission list unfold without squeezing the rest.
QWidget *AccountPage::buildSignedIn(const AuthUser &user)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    scroll->setWidget(list);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(10);

    // The profile card.
    auto *profile = new QWidget;
    auto *card = new QVBoxLayout(profile);
    card->setSpacing(8);
    auto *avatar = new QLabel(initialOf(user.name()), profile);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(64, 64);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(AppTypography::make(AppTypography::displayFamily(), 26, QFont::Bold));
    // The radius of 32 is half of the fixed 64 pixel side, which turns the square label into a
    // circle; change the two together.
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 32px;")
                                  .arg(AppColors::primary.name()));
    card->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->addStretch(1);
    auto *name = KitText::label(user.name(),
                                KitText::font(AppTextStyle::headlineSmall, QFont::Bold),
                                AppColors::ink,
                                profile);
    name->setObjectName(QStringLiteral("profileName"));
    nameRow->addWidget(name);
    auto *edit = new QToolButton(profile);
    edit->setObjectName(QStringLiteral("editName"));
    edit->setIcon(KitIcon::icon(QStringLiteral("edit"), AppColors::primary, 20));
    edit->setToolTip(QStringLiteral("Kasiyer / Kullanıcı İsmini Değiştir"));
    connect(edit, &QToolButton::clicked, this, [this] { showEditNameDialog(); });
    nameRow->addWidget(edit);
    nameRow->addStretch(1);
    card->addLayout(nameRow);
    auto *email = KitText::label(user.email(), AppTextStyle::bodyMedium, profile);
    KitText::setColor(email, AppColors::muted);
    email->setAlignment(Qt::AlignCenter);
    card->addWidget(email);
    auto *chip = new KorvaneChip(roleLabel(user.role()), profile);
    chip->setObjectName(QStringLiteral("roleChip"));
    card->addWidget(chip, 0, Qt::AlignHCenter);
    auto *divider = new QWidget(profile);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    card->addWidget(divider);
    // Shows the count of the permissions stored on the user, so three keys read "Yetkilerim — 3
    // özel yetki".
    auto *toggle = new QPushButton(
            QStringLiteral("Yetkilerim — %1 özel yetki").arg(user.permissions().size()), profile);
    toggle->setObjectName(QStringLiteral("Yetkilerim"));
    toggle->setProperty("kind", QStringLiteral("text"));
    toggle->setCheckable(true);
    card->addWidget(toggle, 0, Qt::AlignLeft);
    auto *keys = new QWidget(profile);
    auto *keysLayout = new QVBoxLayout(keys);
    keysLayout->setContentsMargins(8, 0, 0, 0);
    // An empty list gets an explanation instead of a blank area; the loop below then adds nothing.
    if (user.permissions().isEmpty()) {
        keysLayout->addWidget(
                KitText::label(QStringLiteral("Bu hesap rolün varsayılan yetkilerini kullanıyor."),
                               AppTextStyle::bodySmall,
                               keys));
    }
    for (const QString &key : user.permissions()) {
        auto *row = new QHBoxLayout;
        auto *check = new QLabel(keys);
        check->setPixmap(KitIcon::pixmap(
                QStringLiteral("check"), AppColors::primary, 16, keys->devicePixelRatioF()));
        row->addWidget(check);
        row->addWidget(KitText::label(key, AppTextStyle::bodySmall, keys), 1);
        keysLayout->addLayout(row);
    }
    // The button starts unchecked, so the list has to start hidden for the two to agree; from then
    // on the checked state sets the visibility directly.
    keys->hide();
    connect(toggle, &QPushButton::toggled, keys, &QWidget::setVisible);
    card->addWidget(keys);
    layout->addWidget(new KorvaneSurface(profile));

    auto *nameAction = accountAction(QStringLiteral("badge"),
                                     QStringLiteral("Kasiyer / Kullanıcı Adı"),
                                     user.name()
                                             + QStringLiteral(" (Fişlerde ve siparişlerde görünen "
                                                              "isim)"));
    connect(nameAction, &QPushButton::clicked, this, [this] { showEditNameDialog(); });
    layout->addWidget(nameAction);
    auto *switchAction = accountAction(QStringLiteral("switch_account"),
                                       QStringLiteral("Kullanıcı değiştir"),
                                       QStringLiteral("Başka bir çalışan hesabıyla giriş yapın"));
    // Switching users is an ordinary sign-out that differs from the logout button below only in
    // the recorded reason.
    connect(switchAction, &QPushButton::clicked, this, [this] {
        signOut(QStringLiteral("Kullanıcı değiştirildi."));
    });
    layout->addWidget(switchAction);
    auto *passwordAction = accountAction(QStringLiteral("lock_reset"),
                                         QStringLiteral("Şifre Değiştir"),
                                         QStringLiteral("Hesabınızın giriş şifresini güncelleyin"));
    connect(passwordAction, &QPushButton::clicked, this, [this] { showChangePasswordDialog(); });
    layout->addWidget(passwordAction);
    auto *historyAction = accountAction(
            QStringLiteral("history"),
            QStringLiteral("Oturum & Çıkış Geçmişi"),
            QStringLiteral("Son oturum sonlandırma ve otomatik çıkış nedenlerini inceleyin"));
    connect(historyAction, &QPushButton::clicked, this, [this] { showLogoutHistoryDialog(); });
    layout->addWidget(historyAction);

    // Sets the sign-out button slightly apart from the cards, on top of the normal spacing.
    layout->addSpacing(2);
    auto *logout = new QPushButton(KitIcon::icon(QStringLiteral("logout"), Qt::white, 20),
                                   QStringLiteral("Oturumu kapat"),
                                   list);
    logout->setObjectName(QStringLiteral("Oturumu kapat"));
    logout->setStyleSheet(QStringLiteral("QPushButton { background: %1; }"
                                         "QPushButton:hover { background: #B91C1C; }")
                                  .arg(AppColors::error.name()));
    connect(logout, &QPushButton::clicked, this, [this] {
        signOut(QStringLiteral("Kullanıcı oturumu kapattı."));
    });
    layout->addWidget(logout);
    layout->addStretch(1);
    return scroll;
}

// Lets click handlers start the coroutine and carry on. The returned task is dropped, and the
// sign-out continues without it.
void AccountPage::signOut(const QString &reason)
{
    runSignOut(this, reason);
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments once it
// is suspended. The page itself may be destroyed in the middle, hence the guarded pointer.
QCoro::Task<> AccountPage::runSignOut(QPointer<AccountPage> self, QString reason)
{
    // Both are fetched while the page is certain to exist; the shared pointers keep them usable
    // after the page has closed, when self must no longer be used unchecked.
    const std::shared_ptr<AppAuthNotifier> auth = self->m_container.read(authNotifierProvider);
    const std::shared_ptr<Router> router = self->m_container.read(routerProvider);
    // Opened over another screen, the page closes first; the router's own rule then sends the
    // signed-out user to the sign-in screen from wherever it is.
    if (router->canPop())
        router->pop();
    auto signingOut = auth->logout(std::move(reason));
    co_await signingOut;
    // Covers a page that was not closed above and is still on screen. A page that is gone or
    // hidden leaves the navigation alone.
    if (self && self->isVisible())
        router->go(AppRoutes::login);
}

// Opens the rename dialog filled with the current name, or with an empty field if nobody is signed
// in. The dialog only collects the name; runRename does the saving.
HostOverlay *AccountPage::showEditNameDialog()
{
    const AuthUser *user = m_container.read(authNotifierProvider)->state().valueOrNull();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *note = KitText::label(
            QStringLiteral("Fişlerde ve siparişlerde görünen kasiyer adı bu bilgiden alınır."),
            AppTextStyle::bodySmall,
            body);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *field = new AuthField(QStringLiteral("Ad Soyad / Kasiyer İsmi"),
                                QStringLiteral("örn: Kasa 1 veya Adınız"),
                                QStringLiteral("person"),
                                false,
                                body);
    field->setText(user ? user->name() : QString());
    layout->addWidget(field);
    auto *cancel = AuthDialogs::textButton(QStringLiteral("İptal"), AppColors::muted);
    auto *save = new QPushButton(QStringLiteral("Kaydet"));
    save->setObjectName(QStringLiteral("Kaydet"));
    QWidget *content = AuthDialogs::frame(
            {}, {}, QStringLiteral("Kasiyer / Kullanıcı İsmi"), body, { cancel, save });
    HostOverlay *dialog = AuthDialogs::open(this, content, QSize(440, 360));
    // Lets the user type at once; it follows the opening because the field is then part of the
    // dialog.
    field->edit()->setFocus();
    // Using the dialog as context ties the handler's life to the dialog's.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    connect(save, &QPushButton::clicked, dialog, [this, dialog, field] {
        const QString name = field->text().trimmed();
        // A name made of spaces is empty after trimming; the dialog then stays open and nothing is
        // saved.
        if (name.isEmpty())
            return;
        // The name has been copied out of the field, so the dialog can close first and the rename
        // goes on without it.
        dialog->accept();
        runRename(this, name);
    });
    return dialog;
}

// Saves the name and confirms it with a notification once the notifier is done. It takes its own
// copy of the name and a guarded page pointer, since both are used after the wait.
QCoro::Task<> AccountPage::runRename(QPointer<AccountPage> self, QString name)
{
    const std::shared_ptr<AppAuthNotifier> auth = self->m_container.read(authNotifierProvider);
    // The name is passed without a move because the message below still needs it.
    auto renaming = auth->updateProfileName(name);
    co_await renaming;
    // No confirmation is shown if the page was destroyed during the wait.
    if (self)
        AppNotificationHost::show(confirmation(QString::fromUtf8("Kasiyer ismi \"") + name
                                               + QString::fromUtf8("\" olarak güncellendi.")));
}

namespace {

// Checks the input, runs the change and brings the result back into the dialog. The widget
// pointers are plain ones and valid until the wait, as the call comes from a click inside the
// dialog; after the wait they may be used only if dialogContent is still set.
QCoro::Task<> changePassword(QPointer<QWidget> dialogContent,
                             HostOverlay *dialog,
                             std::shared_ptr<AppAuthNotifier> auth,
                             QString userId,
                             AuthField *current,
                             AuthField *next,
                             AuthField *repeat,
                             AuthMessageBox *error,
                             AuthPrimaryButton *update,
                             QPushButton *cancel)
{
    // The texts are taken as typed, without trimming, so spaces count as part of a password.
    const QString currentText = current->text();
    const QString nextText = next->text();
    // The checks run in a fixed order and stop at the first failure, so one message shows at a
    // time. Returning here leaves both buttons usable, as they have not been switched yet.
    if (currentText.isEmpty()) {
        error->setText(QString::fromUtf8("Lütfen mevcut şifrenizi giriniz."));
        co_return;
    }
    // Seven characters are refused and eight accepted; the current password is checked only for
    // being present, so shorter old ones can still be replaced.
    if (nextText.size() < 8) {
        error->setText(QString::fromUtf8("Yeni şifre en az 8 karakter olmalıdır."));
        co_return;
    }
    if (nextText != repeat->text()) {
        error->setText(QString::fromUtf8("Yeni şifreler eşleşmiyor."));
        co_return;
    }
    // Marks the request as running and blocks cancelling. Only the failure path at the end undoes
    // this, because success closes the dialog.
    update->setBusy(true);
    cancel->setEnabled(false);
    error->setText(QString());
    QString failure;
    // Kept apart from the text so that an exception with an empty message still counts as a
    // failure.
    bool failed = false;
    // The handlers just record the outcome; the widgets are touched afterwards, behind a single
    // check that covers success and failure alike.
    try {
        auto changing = auth->changePassword(currentText, nextText, userId);
        co_await changing;
    } catch (const auth::AuthException &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failed = true;
        // Strips the technical marker, so "Exception: Bağlantı yok" is shown as "Bağlantı yok".
        // The text of an AuthException above is shown unchanged.
        failure = QString::fromUtf8(e.what()).remove(QString::fromUtf8("Exception:")).trimmed();
    }
    // The dialog was destroyed during the wait, so none of the widget pointers may be used any
    // more.
    if (!dialogContent)
        co_return;
    if (!failed) {
        dialog->accept();
        AppNotification done = confirmation(QString::fromUtf8("Şifreniz başarıyla güncellendi."));
        // Sets this message's display time to four seconds.
        done.duration = std::chrono::milliseconds(4000);
        AppNotificationHost::show(std::move(done));
        co_return;
    }
    // Gives the dialog back for another try, with the typed passwords still in the fields.
    update->setBusy(false);
    cancel->setEnabled(true);
    error->setText(failure);
}

} // namespace

// Builds the form and hands its widgets to changePassword when the update button is clicked.
HostOverlay *AccountPage::showChangePasswordDialog()
{
    const AuthUser *user = m_container.read(authNotifierProvider)->state().valueOrNull();
    // The id is fixed when the dialog opens, so the change is meant for that account even if the
    // signed-in user changes meanwhile. It is empty when there is no user.
    const QString userId = user ? user->id() : QString();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *current
            = new AuthField(QStringLiteral("Mevcut Şifre"), {}, QStringLiteral("lock"), true, body);
    auto *next = new AuthField(QStringLiteral("Yeni Şifre (En az 8 karakter)"),
                               {},
                               QStringLiteral("password"),
                               true,
                               body);
    auto *repeat = new AuthField(
            QStringLiteral("Yeni Şifre Tekrar"), {}, QStringLiteral("check_circle"), true, body);
    layout->addWidget(current);
    layout->addWidget(next);
    layout->addWidget(repeat);
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, body);
    layout->addWidget(error);
    auto *cancel = AuthDialogs::textButton(QStringLiteral("İptal"), AppColors::muted);
    auto *update = new AuthPrimaryButton(QStringLiteral("Şifreyi Güncelle"), 44);
    // The button list is left empty here because both buttons are added to the row by hand below.
    QWidget *content = AuthDialogs::frame(QStringLiteral("lock_reset"),
                                          AppColors::primary,
                                          QStringLiteral("Şifre Değiştir"),
                                          body,
                                          {});
    // The frame's button row takes a widget that is not a plain button as well.
    if (auto *rows = content->layout()->itemAt(content->layout()->count() - 1)->layout()) {
        // Relies on the button row being the last item of the frame's layout; a frame that ended
        // in anything else would show neither button.
        cancel->setParent(content);
        update->setParent(content);
        rows->addWidget(cancel);
        rows->addWidget(update);
    }
    HostOverlay *dialog = AuthDialogs::open(this, content, QSize(460, 560));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    const std::shared_ptr<AppAuthNotifier> auth = m_container.read(authNotifierProvider);
    // Becomes null when the content is destroyed, which is how changePassword learns that the
    // dialog is gone.
    QPointer<QWidget> alive = content;
    // Captures copies of the pointers and the id and uses nothing of the page. The shared pointer
    // to the notifier keeps it alive for the length of the request.
    connect(update, &AuthPrimaryButton::clicked, dialog, [=] {
        changePassword(alive, dialog, auth, userId, current, next, repeat, error, update, cancel);
    });
    return dialog;
}

// Shows the last recorded logout on top and the full history under it, read once when the dialog
// opens; later events do not appear until it is opened again.
HostOverlay *AccountPage::showLogoutHistoryDialog()
{
    const auto auth = m_container.read(authNotifierProvider);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Without a recorded reason the whole box is left out, time and code included.
    if (const auto reason = auth->getLastLogoutReason()) {
        auto *box = new QFrame(body);
        box->setProperty("kind", QStringLiteral("card"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(KitText::label(QStringLiteral("Son Kaydedilen Çıkış Bilgisi:"),
                                            KitText::font(AppTextStyle::labelSmall, QFont::Bold),
                                            AppColors::muted,
                                            box));
        auto *reasonLabel = KitText::label(
                *reason, KitText::font(AppTextStyle::bodyMedium, QFont::Bold), AppColors::ink, box);
        reasonLabel->setWordWrap(true);
        boxLayout->addWidget(reasonLabel);
        // The time line needs a stored time; a missing code just leaves the brackets empty.
        if (const auto time = auth->getLastLogoutTime())
            boxLayout->addWidget(KitText::label(
                    QStringLiteral("Zaman: ") + localTime(*time) + QStringLiteral(" (")
                            + auth->getLastLogoutCode().value_or(QString()) + QStringLiteral(")"),
                    AppTextStyle::bodySmall,
                    box));
        layout->addWidget(box);
    }
    layout->addWidget(KitText::label(QStringLiteral("Geçmiş Oturum Kapanma Olayları:"),
                                     KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                     AppColors::ink,
                                     body));
    const std::vector<Json> history = auth->getLogoutHistory();
    if (history.empty()) {
        auto *none = KitText::label(QStringLiteral("Henüz kayıtlı çıkış geçmişi bulunmuyor."),
                                    AppTextStyle::bodyMedium,
                                    body);
        KitText::setColor(none, AppColors::muted);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    }
    // Entries appear in the order the notifier returns them, with no sorting here.
    for (const Json &entry : history) {
        auto *box = new QWidget(body);
        // A plain widget does not fill its own background, so the page colour set in the palette
        // would not show without this.
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, AppColors::pageBackground);
        box->setPalette(palette);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 8, 10, 8);
        auto *head = new QHBoxLayout;
        const QString code = textOf(entry, "code");
        // An entry without a code is headed "LOGOUT", so the header line is never blank on the
        // left.
        head->addWidget(KitText::label(code.isEmpty() ? QStringLiteral("LOGOUT") : code,
                                       KitText::font(AppTextStyle::labelSmall, QFont::Bold),
                                       AppColors::primary,
                                       box));
        head->addStretch(1);
        // A time that cannot be read gives an empty label, and the entry is still listed.
        const auto time = json::readDateTime(textOf(entry, "time"));
        head->addWidget(
                KitText::label(time ? localTime(*time) : QString(), AppTextStyle::labelSmall, box));
        boxLayout->addLayout(head);
        auto *reason = KitText::label(textOf(entry, "reason"), AppTextStyle::bodySmall, box);
        reason->setWordWrap(true);
        boxLayout->addWidget(reason);
        // Details get a line only when they hold text, unlike the reason, whose label is added
        // even when empty.
        if (const QString details = textOf(entry, "details"); !details.isEmpty())
            boxLayout->addWidget(KitText::label(details, AppTextStyle::labelSmall, box));
        layout->addWidget(box);
    }
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // Asks for the content's own height up to a limit: 200 stays 200, while 900 becomes 440 and
    // the rest scrolls. It has to follow the filling of the body, as the size hint depends on it.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 440));
    auto *close = AuthDialogs::textButton(QStringLiteral("Kapat"), AppColors::primary);
    QWidget *content = AuthDialogs::frame(QStringLiteral("history"),
                                          AppColors::primary,
                                          QStringLiteral("Oturum & Çıkış Geçmişi"),
                                          scroll,
                                          { close });
    HostOverlay *dialog = AuthDialogs::open(this, content, QSize(480, 600));
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    return dialog;
}

} // namespace korvane
