#pragma once

#include "domain/printing/print_broadcast.h"
#include "domain/printing/printing_engine.h"
#include "platform/router/router.h"
#include "presentation/pages/shell/pos_nav_bar.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QStackedWidget;

namespace korvane {

class AuthUser;
class Container;
class CutoffMaintenanceBanner;
class PageStack;

// The frame of the five main tabs of the signed-in application (home, sales, orders, customers,
// products): the cut-off maintenance banner above every tab, the tab's own stack of screens in
// the middle, and the bottom bar with the tabs the signed-in user may use. Each tab keeps its
// screens while another one is in front; tapping the tab in front returns it to its top route.
// The index of the tab in front is published through activeShellIndexProvider.
class AppShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBranchCount = 5;

    AppShell(Container &container, Router &router, QWidget *parent = nullptr);
    ~AppShell() override;

    // Shows `tab` (locations of `branch`, bottom first) as the stack of `branch` and brings the
    // branch to the front.
    void showBranch(int branch, const QList<RouteMatch> &tab);

    int currentBranch() const { return m_current; }
    QWidget *currentPage() const;
    // The stack of one tab (its screens, the top one current).
    QStackedWidget *branchStack(int branch) const { return m_branchStacks[size_t(branch)]; }
    QStackedWidget *branches() const { return m_branches; }
    PosNavBar *navBar() const { return m_navBar; }
    CutoffMaintenanceBanner *maintenanceBanner() const { return m_banner; }

    // The tabs `user` may use, in bar order.
    static QList<NavItem> itemsFor(const AuthUser *user);
    // The top location of each tab.
    static QString branchRoot(int branch);

    // A tap on the tab that opens `branchIndex`.
    void onTap(int branchIndex);

private:
    void refreshBar();
    void publishActiveIndex();
    // Tells the cashier, once until a job is delivered again, that no receipt printer is set up.
    void noticeMissingPrinter(const PrintCoordinatorEvent &event);
    void keepRealtimeAutoSync();
    void followSignIn();

    QPointer<Container> m_container;
    Router *m_router;
    CutoffMaintenanceBanner *m_banner = nullptr;
    QStackedWidget *m_branches = nullptr;
    PosNavBar *m_navBar = nullptr;
    std::array<QStackedWidget *, kBranchCount> m_branchStacks {};
    std::array<std::unique_ptr<PageStack>, kBranchCount> m_pageStacks;
    std::array<QList<std::pair<QString, QVariant>>, kBranchCount> m_locations;
    int m_current = 0;
    // Print queue problems become notifications while the shell is shown.
    PrintSubscription m_printEvents;
    bool m_toldNoPrinter = false;
    // The signed-in flag last seen, so that only its changes open or close the realtime link.
    bool m_signedIn = false;
};

} // namespace korvane
