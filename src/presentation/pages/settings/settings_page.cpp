/*
 * Shows the settings list and opens what its rows lead to. render() reads the current user and the
 * settings state and picks one of four stacked views, and for the list it has renderGroups()
 * rebuild the cards from SettingsMenu::shown(). It runs again when the user, the settings or the
 * search text changes. A tapped row goes to openRow(), which pushes a route, opens an overlay or
 * first passes through runGuardedAction(). Work that waits, such as loading cities or signing out,
 * runs in coroutines that hold the page by a guarded pointer and test it after each wait.
 */
#include "presentation/pages/settings/settings_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/admin/user_management_page.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/pages/earchive/gib_settings_dialog.h"
#include "presentation/pages/notifications/sms_settings_sheet.h"
#include "presentation/pages/products/catalog_settings_page.h"
#include "presentation/pages/settings/business_info_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/max_width_box.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/search_field.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace korvane {

namespace {

constexpr int kSettingsListMaxWidth = 760;

// The default city source. It turns a load failure into an empty result, so the caller can go on
// without cities.
QCoro::Task<std::optional<CityList>> settingsPagePackagedCities()
{
    try {
        co_return loadCityList();
    } catch (const std::exception &e) {
        qCDebug(lcSettings).noquote()
                << QStringLiteral("Şehir verisi yüklenemedi: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// Equal stretches above and below centre the content vertically, and the alignment keeps it at its
// own width instead of filling the page.
QWidget *settingsPageCentred(QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// Builds all four views once and adds them to the stack; later only the current one changes.
// render() uses the back and clear buttons, the error text and the group layout, so its first call
// must stay after all of them exist.
SettingsPage::SettingsPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_citySource(&settingsPagePackagedCities)
{
    setObjectName(QStringLiteral("settingsPage"));
    // Without this the window colour set in the palette would not be painted for a child widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(palette);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    // The selector names the object, so the border and background do not spread to the widgets
    // inside the bar. The search box below does the same.
    bar->setStyleSheet(QStringLiteral("QWidget#settingsAppBar { background: %1; "
                                      "border-bottom: 1px solid %2; }")
                               .arg(AppColors::surface.name(), AppColors::border.name()));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    barRow->setSpacing(4);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("settingsBack"));
    m_back->setToolTip(QStringLiteral("Geri"));
    m_back->setAutoRaise(true);
    m_back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), AppColors::ink, 22));
    m_back->setIconSize(QSize(22, 22));
    m_back->setFixedSize(40, 40);
    connect(m_back, &QToolButton::clicked, this, [this] {
        const auto router = m_container.read(routerProvider);
        // render() shows the button only while there is something to pop. The home route covers a
        // history that has become empty since then.
        if (router->canPop())
            router->pop();
        else
            router->go(AppRoutes::home);
    });
    barRow->addWidget(m_back);
    barRow->addWidget(KitText::label(QStringLiteral("Ayarlar"), AppTextStyle::titleLarge, bar), 1);
    root->addWidget(bar);

    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack, 1);

    // Signed out.
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(16);
        auto *lock = new QLabel(content);
        lock->setPixmap(KitIcon::pixmap(QStringLiteral("lock"), AppColors::muted, 56,
                                        devicePixelRatioF()));
        column->addWidget(lock, 0, Qt::AlignHCenter);
        auto *text = KitText::label(QStringLiteral("Ayarları görüntülemek için lütfen giriş yapın."),
                                    AppTextStyle::bodyLarge, content);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *signIn = new QPushButton(QStringLiteral("Giriş Yap"), content);
        signIn->setObjectName(QStringLiteral("Giriş Yap"));
        signIn->setMinimumHeight(44);
        connect(signIn, &QPushButton::clicked, this, [this] {
            m_container.read(routerProvider)->go(AppRoutes::login);
        });
        column->addWidget(signIn, 0, Qt::AlignHCenter);
        m_signedOut = settingsPageCentred(content);
        m_stack->addWidget(m_signedOut);
    }
    // Loading.
    m_loading = settingsPageCentred(new CircularProgress(AppColors::primary, 36));
    m_stack->addWidget(m_loading);
    // Error.
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(12);
        auto *icon = new QLabel(content);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 48,
                                        devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        // Starts empty; render() writes the message just before it shows this view.
        m_errorText = KitText::label(QString(), AppTextStyle::bodyLarge, content);
        m_errorText->setObjectName(QStringLiteral("settingsError"));
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        column->addWidget(m_errorText);
        m_error = settingsPageCentred(content);
        m_stack->addWidget(m_error);
    }
    // The list: the search bar, then the cards.
    {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("settingsColumn"));
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto *searchBox = new QWidget(column);
        searchBox->setObjectName(QStringLiteral("settingsSearchBar"));
        searchBox->setFixedHeight(42);
        // The second rule removes the line edit's own frame, so that the box around it looks like
        // the field.
        searchBox->setStyleSheet(QStringLiteral("QWidget#settingsSearchBar { background: %1; "
                                                "border: 1px solid %2; border-radius: 8px; }"
                                                "QWidget#settingsSearchBar QLineEdit { border: none; "
                                                "background: transparent; }")
                                         .arg(AppColors::surface.name(), AppColors::border.name()));
        auto *searchRow = new QHBoxLayout(searchBox);
        searchRow->setContentsMargins(4, 0, 4, 0);
        const SearchField search = SearchField::create(QStringLiteral("Ayarlarda ara..."), searchBox);
        m_search = search.field;
        m_search->setObjectName(QStringLiteral("settingsSearch"));
        m_clear = search.clear;
        searchRow->addWidget(m_search);
        // Every edit filters again, and m_query keeps the normalized text that SettingsMenu
        // expects.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_query = SettingsMenu::queryOf(text);
            render();
        });
        connect(m_clear, &QToolButton::clicked, this, [this] {
            m_search->clear();
            m_query.clear();
            render();
        });
        layout->addWidget(searchBox);
        layout->addSpacing(8);

        // The cards have a container of their own, which renderGroups() can empty while the search
        // field stays untouched and keeps its focus and text during typing.
        m_groupsBox = new QWidget(column);
        m_groupsLayout = new QVBoxLayout(m_groupsBox);
        m_groupsLayout->setContentsMargins(0, 0, 0, 0);
        m_groupsLayout->setSpacing(0);
        layout->addWidget(m_groupsBox);
        layout->addStretch(1);

        auto *box = new MaxWidthBox(column, kSettingsListMaxWidth, QMargins(16, 16, 16, 24));
        m_list = KitScrollArea::vertical(box, AppColors::pageBackground);
        m_stack->addWidget(m_list);
    }

    // Both listeners run the same render(), which reads the user and the settings afresh, so it
    // does not matter which of them changes first.
    m_container.listen(settingsNotifierProvider, this, [this] { render(); });
    m_container.listen(currentUserProvider, this, [this] { render(); });
    render();
}

// Read back from the stack instead of being stored, so it cannot differ from what is on screen.
// Any widget other than the first three counts as the list.
SettingsPage::View SettingsPage::view() const
{
    const QWidget *shown = m_stack->currentWidget();
    if (shown == m_signedOut)
        return View::signedOut;
    if (shown == m_loading)
        return View::loading;
    if (shown == m_error)
        return View::error;
    return View::list;
}

// The views are tried in a fixed order: signed out, loading, error, list. The user comes first, so
// without one the settings state is not even looked at.
void SettingsPage::render()
{
    m_back->setVisible(m_container.read(routerProvider)->canPop());
    // Follows the normalized query, so a field holding only spaces shows no clear button.
    m_clear->setVisible(!m_query.isEmpty());
    // The shared pointer is held for the whole method, because renderGroups() gets a reference to
    // the user inside it.
    const std::shared_ptr<std::optional<AuthUser>> user = m_container.read(currentUserProvider);
    if (!user->has_value()) {
        m_stack->setCurrentWidget(m_signedOut);
        return;
    }
    const AsyncValue<Settings> state = m_container.read(settingsNotifierProvider)->state();
    if (state.isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // The second test protects state.value() below: a state that is not loading but has no value
    // is also shown as an error.
    if (state.status() == AsyncValue<Settings>::Status::Error || !state.hasValue()) {
        m_errorText->setText(QStringLiteral("Ayarlar yüklenemedi: ") + state.error().message);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    // The cards are rebuilt before the list is made current, so old rows do not appear first.
    renderGroups(state.value(), **user);
    m_stack->setCurrentWidget(m_list);
}

// Throws away all cards and builds them again, so no row has to be updated in place when the
// settings, the user or the query changes.
void SettingsPage::renderGroups(const Settings &settings, const AuthUser &user)
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // Spacing items have no widget.
    while (QLayoutItem *item = m_groupsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion is deferred because the rebuild can be set off by one of these very
            // widgets, as when the sound switch changes the settings. Hiding it keeps the old card
            // from showing until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old row pointers must go together with their widgets; the loop below fills the map
    // again.
    m_rows.clear();
    m_groups = SettingsMenu::shown(settings, user, m_query);
    for (const SettingsMenuGroup &group : std::as_const(m_groups)) {
        if (!group.caption.isEmpty())
            m_groupsLayout->addWidget(SettingsPageUiHelpers::buildSectionHeader(group.caption));
        QList<QWidget *> rows;
        for (const SettingsMenuRow &row : group.rows) {
            QWidget *w = buildRow(row, settings);
            w->setObjectName(QStringLiteral("settingsRow:") + row.title);
            // Keyed by title, so two rows with the same title would leave only the later one in
            // the map.
            m_rows.insert(row.title, w);
            rows << w;
        }
        m_groupsLayout->addWidget(SettingsPageUiHelpers::buildRoundedCard(rows));
        m_groupsLayout->addSpacing(group.caption.isEmpty() ? 12 : 4);
    }
}

// Makes a switch for the sound row and a tappable row for the others. The callbacks capture
// copies, because the row and settings passed in by reference may be replaced before the user
// taps.
QWidget *SettingsPage::buildRow(const SettingsMenuRow &row, const Settings &settings)
{
    if (row.id == SettingsRowId::sound) {
        return SettingsPageUiHelpers::buildSwitchRow(
                settings.soundNotificationEnabled, [this, settings](bool on) {
                    // Changes one field of the settings this row was built from and hands the
                    // whole record to the notifier. The listener then renders again, so the new
                    // switch captures the newer settings.
                    const auto notifier = m_container.read(settingsNotifierProvider);
                    runDetached(notifier->updateSettings(
                                        settings.copyWith({ .soundNotificationEnabled = on })),
                                QStringLiteral("SettingsPage.sound"));
                });
    }
    QPointer<SettingsPage> self(this);
    const SettingsRowId id = row.id;
    const QString title = row.title;
    return SettingsPageUiHelpers::buildCategoryRow(row.icon, row.title, [self, id, title, settings] {
        if (self)
            self->openRow(id, title, settings);
    });
}

// Carries out a tap on a row. Actions that may run later, after the access guard, capture the
// guarded pointer and test it, because the page may have gone by then.
void SettingsPage::openRow(SettingsRowId id, const QString &title, const Settings &settings)
{
    QPointer<SettingsPage> self(this);
    switch (id) {
    case SettingsRowId::account:
        push(AppRoutes::account);
        return;
    case SettingsRowId::businessInfo:
        runGuardedAction(
                Permission::settingsReceipt,
                [self, settings] {
                    runDetached(showBusinessInfoSheet(self, settings),
                                QStringLiteral("SettingsPage.businessInfo"));
                },
                title);
        return;
    case SettingsRowId::catalog: {
        auto *page = new CatalogSettingsPage(m_container);
        HostOverlay *overlay = openSubPage(this, page);
        // The overlay is the receiver, so the connection ends with it. The other sub-pages are
        // closed in the same way.
        connect(page, &CatalogSettingsPage::closeRequested, overlay, &HostOverlay::accept);
        return;
    }
    case SettingsRowId::users:
        runGuardedAction(
                Permission::settingsUsers,
                [self] {
                    // The guard may answer long after the tap, so the page is tested again before
                    // its container is used.
                    if (!self)
                        return;
                    auto *page = new UserManagementPage(self->m_container);
                    HostOverlay *overlay = openSubPage(self, page);
                    connect(page, &UserManagementPage::closeRequested, overlay,
                            &HostOverlay::accept);
                },
                title);
        return;
    case SettingsRowId::eArchive:
        // The portal's user code and password are finance settings: the row is shown to those
        // who sell, but only `settings:finance` opens it.
        runGuardedAction(
                Permission::settingsFinance,
                [self] {
                    if (self) {
                        // The result is not waited for, since nothing on this page depends on how
                        // the dialog ends.
                        auto opening = GibSettingsDialog::show(self, &self->m_container);
                        Q_UNUSED(opening)
                    }
                },
                title);
        return;
    case SettingsRowId::hardware:
        push(AppRoutes::hardware);
        return;
    case SettingsRowId::notifications:
        runDetached(SmsSettingsSheet::show(window(), m_container),
                    QStringLiteral("SettingsPage.notifications"));
        return;
    case SettingsRowId::dataTransfer:
        runGuardedAction(
                Permission::settingsDatabase,
                [self] {
                    if (self)
                        self->push(AppRoutes::dataTransfer);
                },
                title);
        return;
    case SettingsRowId::backup:
        runGuardedAction(
                Permission::settingsDatabase,
                [self] {
                    // Same route as the transfer row; the query part is what selects the backup
                    // mode.
                    if (self)
                        self->push(AppRoutes::dataTransfer + QStringLiteral("?mode=backup"));
                },
                title);
        return;
    case SettingsRowId::support:
        push(AppRoutes::support);
        return;
    case SettingsRowId::about:
        push(AppRoutes::about);
        return;
    case SettingsRowId::admin:
        push(AppRoutes::admin);
        return;
    case SettingsRowId::logout:
        runDetached(handleLogout(self), QStringLiteral("SettingsPage.logout"));
        return;
    // The sound row is a switch built in buildRow() and has no tap leading here. The case keeps
    // the switch statement complete.
    case SettingsRowId::sound:
        return;
    }
}

void SettingsPage::push(const QString &location)
{
    m_container.read(routerProvider)->push(location);
}

// Puts the content in an overlay over the whole window of `context`. The caller connects the
// content's close signal to the returned overlay, since a tap on the backdrop does not close it.
HostOverlay *SettingsPage::openSubPage(QWidget *context, QWidget *content)
{
    OverlayDialogOptions options;
    // A page of its own: never a card, whatever the width.
    options.cardFromWidth = std::numeric_limits<int>::max();
    options.closeOnBackdropTap = false;
    auto *overlay = new OverlayDialog(context->window(), content, options);
    overlay->open();
    return overlay;
}

// Runs the action only for a user with the permission. The first call goes through AccessGuard;
// once that has been passed on this page, later calls skip the guard but still check the
// permission. The label is the title of the row, used by the guard and by the denial dialog.
void SettingsPage::runGuardedAction(Permission permission,
                                    std::function<void()> action,
                                    QString label)
{
    if (!m_guardPassed) {
        QPointer<SettingsPage> self(this);
        AccessGuard::requirePermissionAccess(
                this,
                m_container,
                [self, action](const QString &, const QString &) {
                    // The page may be gone when the guard answers; then neither the flag nor the
                    // action is touched.
                    if (!self)
                        return;
                    self->m_guardPassed = true;
                    action();
                },
                permission,
                label);
        return;
    }
    // Read at the moment of use, because the user may have changed or signed out since the guard
    // was passed. Owners and system administrators pass here whatever keys they hold.
    const std::shared_ptr<std::optional<AuthUser>> user = m_container.read(currentUserProvider);
    if (!user->has_value() || !SettingsMenu::hasPermission(**user, permission)) {
        AccessGuard::showDenialDialog(this, label);
        return;
    }
    action();
}

// Fills m_cities if the load succeeds. On failure the member is left as it was, so the next
// opening of the business sheet tries again.
QCoro::Task<> SettingsPage::loadCities(QPointer<SettingsPage> self)
{
    if (!self)
        co_return;
    std::optional<CityList> list;
    // A copy: a coroutine lambda's captures live in the function object, which must outlive
    // the load even when the page goes meanwhile.
    const CitySource source = self->m_citySource;
    // The default source already returns an empty result on failure; this also covers a source
    // that throws.
    try {
        auto loading = source();
        list = co_await std::move(loading);
    } catch (const std::exception &e) {
        qCDebug(lcSettings).noquote()
                << QStringLiteral("Şehir verisi yüklenemedi: ") + QString::fromUtf8(e.what());
    }
    // The page may have been destroyed during the load, in which case the list is dropped.
    if (self && list)
        self->m_cities = std::move(list);
}

// Takes the page as a guarded pointer and the settings by value, because both must stay usable in
// the coroutine's frame after the tap that started it is over.
QCoro::Task<> SettingsPage::showBusinessInfoSheet(QPointer<SettingsPage> self, Settings base)
{
    if (!self)
        co_return;
    // The cities are loaded at the first opening and kept for later ones. If the load fails the
    // sheet still opens, with an empty city list value.
    if (!self->m_cities) {
        auto loading = loadCities(self);
        co_await std::move(loading);
    }
    // If the user has left the page while the cities were loading, the sheet must not open over
    // another screen.
    if (!self || !self->isVisible())
        co_return;
    // The fields start from the record as stored now: the page's copy may predate a change
    // written behind the state holder (the company record taken over at sign-in).
    try {
        // When this throws, `base` keeps the page's own settings, so the sheet opens with those.
        base = self->m_container.read(settingsRepositoryProvider)->getSettings();
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote() << "Stored settings unreadable; the sheet opens with the "
                                           "page's:"
                                        << e.what();
    }
    // Created at the first need and then shared by each sheet this page opens.
    if (!self->m_picker)
        self->m_picker = std::make_shared<DesktopFilePicker>(self->window());
    auto *sheet = new BusinessInfoSheet(self->m_container, std::move(base), self->m_cities,
                                        self->m_picker);
    HostOverlay *overlay = openSubPage(self, sheet);
    connect(sheet, &BusinessInfoSheet::closeRequested, overlay, &HostOverlay::accept);
}

// Asks first, then signs out, then goes to the login route. It uses only the guarded pointer,
// because the page can disappear during either wait.
QCoro::Task<> SettingsPage::handleLogout(QPointer<SettingsPage> self)
{
    if (!self)
        co_return;
    auto *dialog = new ConfirmDialog(
            self->window(),
            { .title = QStringLiteral("Oturumu Kapat"),
              .message = QStringLiteral("Oturumu kapatmak istediğinize emin misiniz? "
                                        "Kaydedilmemiş değişiklikleriniz korunacaktır."),
              .confirmLabel = QStringLiteral("Çıkış Yap"),
              .cancelLabel = QStringLiteral("Vazgeç"),
              .icon = QStringLiteral("logout"),
              .accent = AppColors::error });
    dialog->setObjectName(QStringLiteral("logoutDialog"));
    auto asking = openOverlay(dialog);
    const int answer = co_await std::move(asking);
    // Any answer other than acceptance leaves the session as it is. So does a page that went away
    // while the question was open.
    if (answer != HostOverlay::Accepted || !self)
        co_return;
    // Held by the coroutine, so the notifier lives until the sign-out has finished even if the
    // page does not.
    const std::shared_ptr<AppAuthNotifier> auth = self->m_container.read(authNotifierProvider);
    auto signingOut = auth->logout(QStringLiteral("Kullanıcı ayarlar sayfasından çıkış yaptı."));
    co_await std::move(signingOut);
    // Signing out may outlast the page; the route is changed only if the page is still there to
    // give its container.
    if (self)
        self->m_container.read(routerProvider)->go(AppRoutes::login);
}

} // namespace korvane
