// The orders page of one workstation while another workstation of the shop, a process of its
// own, takes orders: each ended sync cycle brings them into the list and the chip counts,
// without moving the user's place in the list or dropping the selection.
#include "presentation/pages/orders/orders_list_parts.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "support/cloud_double_process.h"
#include "support/sync_workstation.h"
#include "support/sync_workstation_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace korvane::test {
namespace {

// The cloud account and both workstations use these same credentials. They are put into a
// space-separated command, so neither may contain a space.
constexpr const char *kEmail = "ayse@example.com";
constexpr const char *kPassword = "Gizli-Parola-1";

// Holds a cloud process, a second workstation in a process of its own and a workstation inside
// this process, all on one shop account.
class OrdersPageSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The account has to be registered before either workstation signs in, and the
        // registration needs a running cloud, so the order of these steps is fixed.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        awaitTask(api.post(QStringLiteral("/auth/register"),
                           ownerRegistration(kEmail, kPassword, "Çınar Market", "1111111111")),
                  10000);
        other = std::make_unique<SyncWorkstationProcess>(QStringLiteral("B"), cloud.baseUrl());
        ASSERT_TRUE(other->ready());
        other->must(signInCommand());
        // This process is the other workstation, over a home folder of its own.
        qputenv("KORVANE_HOME", home.path().toUtf8());
        // Built only after the home folder is set in the environment. The other process is already
        // running by then, so it does not inherit this folder.
        here = std::make_unique<SyncWorkstation>(cloud.baseUrl(), false);
        here->signIn(QLatin1String(kEmail), QLatin1String(kPassword));
    }

    void TearDown() override
    {
        // The page was built over this workstation's box and timers, so the window holding it goes
        // first, then the workstation, and the environment is restored last.
        window.reset();
        processEvents();
        here.reset();
        other.reset();
        qunsetenv("KORVANE_HOME");
    }

    static QString signInCommand()
    {
        return QStringLiteral("signin %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword));
    }

    OrdersPage *open()
    {
        OrdersPage::Openers openers;
        // Both openers finish at once without showing anything, as the test only watches the list.
        openers.openOrder = [](QWidget *, QString) -> QCoro::Task<> { co_return; };
        openers.createOrder = [](QWidget *) -> QCoro::Task<> { co_return; };
        page = new OrdersPage(here->box(), std::nullopt, here->timers(), openers);
        window = std::make_unique<AppNotificationHost>(page);
        // The low height makes twelve orders overflow the list, which the scroll check depends on.
        window->resize(1366, 500);
        window->show();
        waitForState([&] { return page->card(QStringLiteral("O-01")) != nullptr; });
        processEvents();
        return page;
    }

    // Declared before the client, which takes its address while being constructed.
    CloudDoubleProcess cloud;
    ApiClient api { cloud.baseUrl() };
    QTemporaryDir home;
    std::unique_ptr<SyncWorkstationProcess> other;
    std::unique_ptr<SyncWorkstation> here;
    std::unique_ptr<AppNotificationHost> window;
    OrdersPage *page = nullptr;
};

TEST_F(OrdersPageSyncTest, AnOrderTakenElsewhereAppearsWhenACycleEndsAndThePlaceInTheListStays)
{
    other->must(QStringLiteral("customer c1 Ayşe Kaya"));
    other->must(QStringLiteral("product p1 10 500"));
    // The number is padded to two digits, giving O-01 to O-12; opening the page waits for the
    // first of them.
    for (int n = 1; n <= 12; ++n)
        other->must(QStringLiteral("order O-%1 c1 p1:1:10").arg(n, 2, 10, QLatin1Char('0')));
    other->must(QStringLiteral("sync"));
    ASSERT_EQ(here->sync().status, SyncStatus::success);

    open();
    ASSERT_EQ(page->statusCounts().value(QStringLiteral("all")), 12);
    QScrollBar *scroll = page->listView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the list is longer than the window";
    // Halfway down, a jump to either end of the list would change the value and be noticed.
    scroll->setValue(scroll->maximum() / 2);
    const int place = scroll->value();
    page->selectAll();
    const QStringList selected = page->selectedIds();
    ASSERT_EQ(selected.size(), 12);

    other->must(QStringLiteral("order O-13 c1 p1:2:10"));
    ASSERT_EQ(here->sync().status, SyncStatus::success);
    waitForState([&] { return page->card(QStringLiteral("O-13")) != nullptr; });
    processEvents();

    EXPECT_NE(page->card(QStringLiteral("O-13")), nullptr);
    EXPECT_EQ(page->statusCounts().value(QStringLiteral("all")), 13);
    EXPECT_EQ(page->statusCounts().value(QStringLiteral("created")), 13);
    EXPECT_EQ(scroll->value(), place);
    EXPECT_TRUE(page->isSelectionMode());
    // The selection still holds the twelve ids in the same order; the arriving order does not join
    // it although everything was selected before.
    EXPECT_EQ(page->selectedIds(), selected);
}

} // namespace
} // namespace korvane::test
