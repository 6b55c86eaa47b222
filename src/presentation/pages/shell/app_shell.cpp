#include "presentation/pages/shell/app_shell.h"

#include "config/app_routes.h"
#include "domain/services/detached_task.h"
#include "domain/services/permission_guard.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/page_stack.h"
#include "presentation/pages/shell/print_queue_notices.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/cutoff_maintenance_banner.h"
#include "providers/app/database_providers.h"
#include "providers/app/shell_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sync/realtime_providers.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

struct TabSpec
{
    NavItem item;
    std::optional<Permission> permission;
};

const std::array<TabSpec, AppShell::kBranchCount> &tabs()
{
    static const std::array<TabSpec, AppShell::kBranchCount> all { {
            { { QStringLiteral("Ana Sayfa"),
                QStringLiteral("home"),
                QStringLiteral("home_filled"),
                0 },
              std::nullopt },
            { { QStringLiteral("Satış"), QStringLiteral("cart"), QStringLiteral("cart_filled"), 1 },
              Permission::salesView },
            { { QStringLiteral("Siparişler"),
                QStringLiteral("menu_card"),
                QStringLiteral("menu_card_filled"),
                2 },
              Permission::ordersView },
            { { QStringLiteral("Müşteriler"),
                QStringLiteral("groups"),
                QStringLiteral("groups_filled"),
                3 },
              Permission::customersView },
            { { QStringLiteral("Ürünler"),
                QStringLiteral("inventory"),
                QStringLiteral("inventory_filled"),
                4 },
              Permission::inventoryView },
    } };
    return all;
}

} // namespace

AppShell::AppShell(Container &container, Router &router, QWidget *parent)
    : QWidget(parent)
    , m_container(&container)
    , m_router(&router)
{
    setObjectName(QStringLiteral("appShell"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_banner = new CutoffMaintenanceBanner(container.read(databaseProvider)->cutoffLock(), this);
    layout->addWidget(m_banner);

    m_branches = new QStackedWidget(this);
    for (int i = 0; i < kBranchCount; ++i) {
        auto *stack = new QStackedWidget(m_branches);
        stack->setObjectName(QStringLiteral("branch:%1").arg(i));
        m_branches->addWidget(stack);
        m_branchStacks[size_t(i)] = stack;
        m_pageStacks[size_t(i)] = std::make_unique<PageStack>(*stack, router);
    }
    layout->addWidget(m_branches, 1);

    m_navBar = new PosNavBar(this);
    layout->addWidget(m_navBar);
    connect(m_navBar, &PosNavBar::tapped, this, [this](int position) {
        const QList<NavItem> &items = m_navBar->items();
        if (position >= 0 && position < items.size())
            onTap(items[position].branchIndex);
    });

    const std::shared_ptr<AppAuthNotifier> auth = container.read(authNotifierProvider);
    connect(auth.get(), &StateNotifierBase::changed, this, &AppShell::refreshBar);
    refreshBar();

    m_signedIn = auth->state().valueOrNull() != nullptr;
    connect(auth.get(), &StateNotifierBase::changed, this, &AppShell::followSignIn);
    keepRealtimeAutoSync();
    container.listen(realtimeAutoSyncProvider, this, [this](ProviderEvent event) {
        // Rebuilt for the new user on a later turn, outside the wave that disposed it.
        if (event == ProviderEvent::Invalidated)
            QTimer::singleShot(0, this, &AppShell::keepRealtimeAutoSync);
    });

    m_printEvents = container.read(printQueueCoordinatorProvider)
                            ->listen([this, checkPaper = printCheckAction(this, container)](
                                             const PrintCoordinatorEvent &event) {
                                const auto notice = printQueueNotice(
                                        event,
                                        [router = QPointer<Router>(m_router)] {
                                            if (router)
                                                router->push(QStringLiteral("/hardware"));
                                        },
                                        checkPaper);
                                if (notice)
                                    AppNotificationHost::show(*notice);
                                noticeMissingPrinter(event);
                            });
}

AppShell::~AppShell() = default;

QList<NavItem> AppShell::itemsFor(const AuthUser *user)
{
    QList<NavItem> items;
    for (const TabSpec &tab : tabs()) {
        // Without a user nothing is allowed, the home tab included.
        if (!user)
            continue;
        if (!tab.permission || PermissionGuard::allowsPermission(user, *tab.permission))
            items.append(tab.item);
    }
    return items;
}

QString AppShell::branchRoot(int branch)
{
    switch (branch) {
    case 1:
        return AppRoutes::sales;
    case 2:
        return AppRoutes::orders;
    case 3:
        return AppRoutes::customers;
    case 4:
        return AppRoutes::products;
    default:
        return AppRoutes::home;
    }
}

void AppShell::showBranch(int branch, const QList<RouteMatch> &tab)
{
    if (branch < 0 || branch >= kBranchCount)
        return;
    auto &locations = m_locations[size_t(branch)];
    locations.clear();
    for (const RouteMatch &match : tab)
        locations.append({ match.state.location, match.state.extra });
    QWidget *top = m_pageStacks[size_t(branch)]->sync(tab);
    QStackedWidget *stack = m_branchStacks[size_t(branch)];
    if (top)
        stack->setCurrentWidget(top);
    m_branches->setCurrentWidget(stack);
    m_current = branch;
    refreshBar();
    // Once the branch's screens are built, so a screen built for this navigation sees the change,
    // and at once, so a scan typed the moment the tab shows is taken by its screen.
    publishActiveIndex();
}

QWidget *AppShell::currentPage() const
{
    return m_pageStacks[size_t(m_current)]->top();
}

void AppShell::onTap(int branchIndex)
{
    if (branchIndex < 0 || branchIndex >= kBranchCount)
        return;
    const auto &remembered = m_locations[size_t(branchIndex)];
    if (branchIndex == m_current || remembered.isEmpty())
        m_router->go(branchRoot(branchIndex));
    else
        m_router->restore(remembered);
}

void AppShell::refreshBar()
{
    // The holder's own state, the value currentUserProvider derives, read at the moment it changes.
    const AuthUser *user = nullptr;
    std::shared_ptr<AppAuthNotifier> auth;
    if (m_container) {
        auth = m_container->read(authNotifierProvider);
        user = auth->state().valueOrNull();
    }
    const QList<NavItem> items = itemsFor(user);
    int selected = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].branchIndex == m_current)
            selected = int(i);
    }
    m_navBar->setItems(items, selected);
}

void AppShell::keepRealtimeAutoSync()
{
    if (!m_container)
        return;
    try {
        m_container->read(realtimeAutoSyncProvider);
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Realtime auto-sync unavailable:" << error.what();
    }
}

void AppShell::followSignIn()
{
    if (!m_container)
        return;
    const bool signedIn = m_container->read(authNotifierProvider)->state().valueOrNull() != nullptr;
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    try {
        const std::shared_ptr<ConnectionManager> manager = m_container->read(connectionManagerProvider);
        if (signedIn) {
            runDetached(manager->connect(), QStringLiteral("ConnectionManager.connect"));
            (*m_container->read(sharedHardwareStartProvider))();
        } else {
            manager->disconnect();
        }
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Realtime link unavailable:" << error.what();
    }
}

void AppShell::noticeMissingPrinter(const PrintCoordinatorEvent &event)
{
    if (event.type == PrintCoordinatorEventType::delivered) {
        m_toldNoPrinter = false;
        return;
    }
    if (event.type != PrintCoordinatorEventType::retryScheduled
        || event.message != kPrinterNotSetUpMessage || m_toldNoPrinter)
        return;
    m_toldNoPrinter = true;
    AppNotification notice;
    notice.text = kPrinterNotSetUpMessage;
    notice.backgroundColor = QColor(0xE6, 0x51, 0x00);
    notice.duration = std::chrono::seconds(6);
    AppNotificationHost::show(std::move(notice));
}

void AppShell::publishActiveIndex()
{
    if (!m_container)
        return;
    const auto active = m_container->read(activeShellIndexProvider);
    if (active->state() != m_current)
        active->setState(m_current);
}

} // namespace korvane
