/*
 * Checks the home screen against rows written to a database, from the stored figures through the
 * providers to the texts, geometry and router locations that result. A typical test seeds the
 * shop, opens the page in a notification host, then clicks widgets and reads back the router or
 * the recorded openers. The provider container is built on first use and then kept, so the
 * signed-in user has to be chosen before the page is opened. A few tests skip the page and call
 * the row-building functions or a single card directly, where rounding and limits are easier to
 * pin down.
 */
#include "infrastructure/report_service/report_figures_fixture.h"

#include "platform/prefs/in_memory_preferences.h"
#include "platform/router/router.h"
#include "presentation/pages/home/home_cards.h"
#include "presentation/pages/home/home_feed.h"
#include "presentation/pages/home/home_metrics.h"
#include "presentation/pages/home/home_page.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/korvane_status_badge.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "support/widget_screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The home tab over a shop written into a real legacy database at noon on 2 March 2026, in the
// notification host as the shell shows it, with a router of the locations it leads to. Opening an
// order, the scanner or the collection sheet is recorded, not shown.
class HomePageTest : public ReportFiguresTest
{
protected:
    // Prepares just the router. The container waits for its first use, which leaves a test free to
    // sign a user in beforehand.
    void SetUp() override
    {
        // The sale detail is a child of the sales route with a relative path, so a sale opens
        // under both parts, for example /sales/detail/sale-0003-cccc.
        std::vector<Route> routes {
            { .path = QStringLiteral("/"), .name = QStringLiteral("home") },
            { .path = QStringLiteral("/orders"), .name = QStringLiteral("orders") },
            { .path = QStringLiteral("/products"), .name = QStringLiteral("products") },
            { .path = QStringLiteral("/customers"), .name = QStringLiteral("customers") },
            { .path = QStringLiteral("/reports"), .name = QStringLiteral("reports") },
            { .path = QStringLiteral("/hardware"), .name = QStringLiteral("hardware") },
            { .path = QStringLiteral("/sales"),
              .name = QStringLiteral("sales"),
              .children = { { .path = QStringLiteral("detail/:id"),
                              .name = QStringLiteral("saleDetail") } } },
        };
        // Starting at "/" lets a test tell a refused navigation, which leaves the location there,
        // from one that went through.
        router = std::make_shared<Router>(std::move(routes), nullptr, QStringLiteral("/"));
    }

    // Takes things down from the outside in: the widgets go before the container they were built
    // from, and the container goes before the fixture whose database it was given.
    void TearDown() override
    {
        window.reset();
        // Events still queued after the window is gone run here, while the container and the
        // database exist.
        processEvents();
        {
            AppNotificationHost drain;
        }
        box.reset();
        ReportFiguresTest::TearDown();
    }

    // Records the user for the next container to be built. A call made while a container exists
    // changes nothing on the page until that container is reset. Without a call the user stays
    // empty, which the container passes on as nobody signed in.
    void signIn(UserRole role, QStringList permissions = {})
    {
        user = AuthUser(AuthUser::Fields { .id = QStringLiteral("u1"),
                                          .name = QStringLiteral("Deniz"),
                                          .role = role,
                                          .permissions = std::move(permissions) });
    }

    // Returns the one container of the test, built at the first call. The current user is copied
    // into its override at that moment, while the router is shared, so navigation made by the page
    // can be read through location().
    Container &container()
    {
        if (!box)
            box = std::make_unique<Container>(std::vector<ProviderOverride> {
                    ownDatabase(),
                    sharedPreferencesProvider.overrideWithValue(
                            std::make_shared<InMemoryPreferences>()),
                    routerProvider.overrideWithValue(router),
                    currentUserProvider.overrideWithValue(
                            std::make_shared<std::optional<AuthUser>>(user)),
            });
        return *box;
    }

    // Mounts a new page with recording openers in a new host and returns it. The page is a
    // descendant of the host, so a pointer from an earlier call ends with the window it was shown
    // in.
    HomePage *open(QSize size = QSize(1366, 768), bool settle = true)
    {
        HomePage::Openers openers;
        // QCoro tasks start running when called and this body never suspends, so the id is
        // recorded before the opener returns.
        openers.openOrder = [this](QWidget *, QString id) -> QCoro::Task<> {
            openedOrders << id;
            co_return;
        };
        openers.openScanner = [this](QWidget *) -> QCoro::Task<> {
            ++scannerOpened;
            co_return;
        };
        // The collection opener is a plain function and not a coroutine, so there is no task to
        // return.
        openers.openCollection = [this](QWidget *) { ++collectionOpened; };
        page = new HomePage(container(), openers);
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        // Unsettled, the page is looked at before its first load can finish: a turn of the event
        // loop here may already have brought the figures in on a fast machine.
        if (settle) {
            processEvents();
            // Waits for the end of loading, which an error view satisfies as well, so tests that
            // need the dashboard assert it themselves. It is an EXPECT because a fatal assertion
            // needs a function returning void, and this one returns the page.
            EXPECT_TRUE(waitUntil([&] { return page->view() != HomePage::View::loading; }, 10000));
            // The change of view posts layout requests; one more turn of the event loop applies
            // them before a test reads positions or sizes.
            processEvents();
        }
        return page;
    }

    // Resizes the same window, so the page keeps its loaded data and must move its existing
    // sections. The events are run so that the new layout is in place on return.
    void resize(int width, int height = 768)
    {
        window->resize(width, height);
        processEvents();
    }

    // The query is part of the text, so a filtered list compares as /orders?status=created.
    QString location() const { return router->current().state.location; }

    // Today's shop: three counter sales of 450 (one by card), two orders of 300 and a cancelled
    // one, orders of earlier days in every stage, five products sold over the month in three
    // categories, twelve products running low and a customer owing 1234.50.
    void seedShop()
    {
        // Gives a time on the pinned day. The hours used stay before noon, so none of these rows
        // lies in the future of the pinned clock.
        const auto today = [](int hour, int minute = 0) {
            return Json(toIso8601String(QDateTime(pinnedNow().date(), QTime(hour, minute))));
        };
        // Keeps the pinned time of day and moves the date back. With the clock on the second of
        // the month, ten days ago is in the previous calendar month, so the product figures must
        // reach back past the first for the large sale to count.
        const auto daysAgo = [](int days) {
            return Json(toIso8601String(pinnedNow().addDays(-days)));
        };
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"), QStringLiteral("Ayşe Kaya")));
        // Debt is stored as a negative balance: -1234.5 here appears as a receivable of 1234.50 on
        // the last metric card.
        gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = -1234.5 WHERE id = 'c1'"));

        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık İçi"), "Kuruyemiş", 50);
        addProduct(QStringLiteral("p2"), QStringLiteral("Antep Fıstığı"), "Kuruyemiş", 50);
        addProduct(QStringLiteral("p3"), QStringLiteral("Lokum"), "Şekerleme", 50);
        addProduct(QStringLiteral("p4"), QStringLiteral("Çay"), "İçecek", 50);
        addProduct(QStringLiteral("p5"), QStringLiteral("Kahve"), "İçecek", 50);
        // The stock runs through 0 to 5 twice, so two of the twelve have none left. The five
        // products above hold 50 and stay out of the low-stock list.
        for (int i = 0; i < 12; ++i)
            addProduct(QStringLiteral("low-%1").arg(i), QStringLiteral("Azalan %1").arg(i), "Genel", i % 6);

        // These three add up to the 450 of the counter card. They get no sale lines, so they add
        // nothing to the product and category figures.
        addSale(QStringLiteral("sale-0001-aaaa"), 100.0, 100.0, today(9));
        addSale(QStringLiteral("sale-0002-bbbb"), 150.0, 150.0, today(10));
        addSale(QStringLiteral("sale-0003-cccc"), 200.0, 200.0, today(11, 15));
        // Set after the insert, so that the newest sale of the feed carries a payment method with
        // a known label, CARD.
        gateway.rawUpdate(QStringLiteral("UPDATE sales SET payment_method = 'card' WHERE id = 'sale-0003-cccc'"));
        // Over the month: p1 400, p2 300, p3 200, p4 60, p5 40 (1000 in all).
        addSale(QStringLiteral("month"), 1000.0, 1000.0, daysAgo(10));
        // The last argument is the amount of the whole line: four of p1 for 400 yields 400 and not
        // 1600. The five lines together match the sale's 1000.
        addSaleLine(QStringLiteral("month"), QStringLiteral("p1"), 4, 400);
        addSaleLine(QStringLiteral("month"), QStringLiteral("p2"), 3, 300);
        addSaleLine(QStringLiteral("month"), QStringLiteral("p3"), 2, 200);
        addSaleLine(QStringLiteral("month"), QStringLiteral("p4"), 1, 60);
        addSaleLine(QStringLiteral("month"), QStringLiteral("p5"), 1, 40);

        // Today's two live orders make 120 + 180 = 300. The cancelled one below is 999, so
        // counting it by mistake would shift the totals far from what is expected.
        addOrder(QStringLiteral("000101"), QStringLiteral("created"), 120.0, today(8));
        addOrder(QStringLiteral("000102"), QStringLiteral("kargoda"), 180.0, today(11, 30));
        // Just this order gets a customer; the others test the fallback name in the feed.
        gateway.rawUpdate(QStringLiteral("UPDATE orders SET customer_id = 'c1' WHERE id = '000102'"));
        // Here the last argument is the price of one unit, unlike in addSaleLine: 2 x 60 + 1 x 60
        // gives the order's 180. Lokum therefore gains 120 and tea 60.
        addOrderLine(QStringLiteral("000102"), QStringLiteral("p3"), 2, 60);
        addOrderLine(QStringLiteral("000102"), QStringLiteral("p4"), 1, 60);
        addOrder(QStringLiteral("000103"), QStringLiteral("cancelled"), 999.0, today(7));
        // The older orders feed the pipeline counts, which cover every date, and stay out of
        // today's 300.
        addOrder(QStringLiteral("000090"), QStringLiteral("preparing"), 10.0, daysAgo(3));
        addOrder(QStringLiteral("000091"), QStringLiteral("preparing"), 10.0, daysAgo(3));
        addOrder(QStringLiteral("000092"), QStringLiteral("ready"), 10.0, daysAgo(2));
        addOrder(QStringLiteral("000093"), QStringLiteral("delivered"), 10.0, daysAgo(5));
    }

    // Finds the first visible descendant of the window by type and, if given, object name.
    // Visibility matters because views that are not on show can keep their widgets. It returns
    // null when nothing matches, so it can be polled in waitUntil while a dialog opens or closes.
    template<class T>
    T *shown(const QString &name = {}) const
    {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    std::shared_ptr<Router> router;
    std::optional<AuthUser> user;
    // Declared before the window, so that even plain member destruction, which runs in reverse
    // order, removes the widgets first.
    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
    // Not owned through this pointer: it is valid as long as the window that holds the page.
    HomePage *page = nullptr;
    // The recorders add up over the whole test and are not cleared by open(); each test starts
    // with fresh ones because googletest builds a new fixture object for it.
    QStringList openedOrders;
    int scannerOpened = 0;
    int collectionOpened = 0;
};

// Takes one page through both sides of each threshold: 960 is the narrowest wide layout and 900
// the narrowest without the floating scan button. Going from wide to narrow on a live page also
// proves that the sections are moved over correctly.
TEST_F(HomePageTest, TheLayoutFollowsTheWidth)
{
    seedShop();
    open();
    ASSERT_EQ(page->view(), HomePage::View::dashboard);
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_1366"));

    struct Case
    {
        int width;
        bool wide;
        bool floating;
        // Null means that no picture is taken at this width.
        const char *shot;
    };
    const Case cases[] = {
        { 1366, true, false, nullptr },
        { 960, true, false, "home_960" },
        { 959, false, false, "home_959" },
        { 900, false, false, nullptr },
        { 899, false, true, "home_899" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        resize(c.width);
        EXPECT_EQ(page->isWide(), c.wide);
        EXPECT_EQ(page->floatingScanButton()->isVisible(), c.floating);
        EXPECT_EQ(page->metrics()->arrangement(),
                  c.wide ? HeroExecutiveMetrics::Arrangement::row
                         : HeroExecutiveMetrics::Arrangement::twoColumns);
        if (c.wide) {
            // The feed on the left beside the pipeline on the right, 60 : 40.
            const QWidget *left = page->feed()->parentWidget();
            const QWidget *right = page->pipeline()->parentWidget();
            EXPECT_EQ(left->objectName(), QStringLiteral("homeLeftColumn"));
            EXPECT_LT(left->geometry().right(), right->geometry().left());
            // The share is taken of the two column widths alone, so the gap between them does not
            // disturb the ratio.
            EXPECT_NEAR(double(left->width()) / (left->width() + right->width()), 0.6, 0.01);
            // The two sections have different parents, so their tops are compared in the page's
            // coordinates.
            EXPECT_EQ(page->feed()->mapTo(page, QPoint()).y(), page->pipeline()->mapTo(page, QPoint()).y());
        } else {
            // One column: pipeline, banner, shortcuts, feed, products, categories.
            const QList<QWidget *> order { page->pipeline(), page->stockBanner(), page->utilities(),
                                           page->feed(),     page->topProducts(), page->categories() };
            // Compares each section with the one before it, which fixes the whole order from top
            // to bottom and names the section that is out of place.
            for (qsizetype i = 1; i < order.size(); ++i)
                EXPECT_GT(order[i]->mapTo(page, QPoint()).y(), order[i - 1]->mapTo(page, QPoint()).y())
                        << order[i]->objectName().toStdString();
        }
        if (c.shot)
            test::grabToPng(window.get(), QSize(c.width, 768), QString::fromLatin1(c.shot));
    }

    // The header's and the floating button's scan both open the scan-to-open panel.
    page->floatingScanButton()->click();
    // The loop ended at 899, where the floating button is on show, so two clicks on two buttons
    // must give a count of two.
    page->scanButton()->click();
    processEvents();
    EXPECT_EQ(scannerOpened, 2);
}

// Tests the panel alone first, where its width can be set exactly, and then inside the page, where
// margins take part of the window.
TEST_F(HomePageTest, TheMetricCardsTakeTwoColumnsFrom520PixelsOutsideTheWideLayout)
{
    HeroExecutiveMetrics metrics;
    metrics.setData({}, {}, false);
    metrics.show();
    for (const auto &[width, arrangement] :
         { std::pair { 520, HeroExecutiveMetrics::Arrangement::twoColumns },
           std::pair { 519, HeroExecutiveMetrics::Arrangement::oneColumn } }) {
        SCOPED_TRACE(width);
        // No layout manages the bare panel, so the test applies its height for the width itself.
        metrics.resize(width, metrics.heightForWidth(width));
        processEvents();
        EXPECT_EQ(metrics.arrangement(), arrangement);
        const QRect first = metrics.cards()[0]->geometry();
        const QRect second = metrics.cards()[1]->geometry();
        if (arrangement == HeroExecutiveMetrics::Arrangement::twoColumns) {
            // 520 less the gap of 10 leaves 510, or 255 for each of two columns.
            EXPECT_EQ(first.width(), 255);
            // 255 / 2.05 is 124.39, so the card is 124 high and the third card, first of the
            // second row, starts at 134.
            EXPECT_EQ(first.height(), qRound(255 / 2.05));
            EXPECT_EQ(second.left(), 265) << "10 pixels between cells";
            EXPECT_EQ(metrics.cards()[2]->geometry().top(), first.height() + 10);
        } else {
            EXPECT_EQ(first.width(), 519);
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // hence the extra 1 before the gap.
            EXPECT_EQ(second.top(), first.bottom() + 1 + 10) << "10 pixels below each card";
        }
    }

    // And the whole screen with the panel at those widths: 16 pixels of margin either side of
    // it inside the scrolling area.
    seedShop();
    open(QSize(552, 768));
    // Measures what the page takes away from the window instead of assuming it, so that the
    // resizes below give the panel exactly 520 and 519. The assertion in the loop stops the test
    // if they do not.
    const int beside = 552 - page->metrics()->width();
    for (const auto &[panel, arrangement] :
         { std::pair { 520, HeroExecutiveMetrics::Arrangement::twoColumns },
           std::pair { 519, HeroExecutiveMetrics::Arrangement::oneColumn } }) {
        resize(panel + beside);
        ASSERT_EQ(page->metrics()->width(), panel);
        EXPECT_EQ(page->metrics()->arrangement(), arrangement);
        EXPECT_EQ(page->metrics()->height(), page->metrics()->heightForWidth(panel));
        test::grabToPng(window.get(), QSize(panel + beside, 768),
                        QStringLiteral("home_panel_%1").arg(panel));
    }
}

// Follows the seeded rows to the cards, the pipeline, the banner and the two ranked lists, with
// the router telling where each link leads.
TEST_F(HomePageTest, TheSeededDayShowsItsFiguresAndStages)
{
    seedShop();
    open();

    QStringList values;
    QStringList subtitles;
    // Collecting the texts first lets one comparison check the number of cards, their order and
    // their contents.
    for (const KorvaneMetricCard *card : page->metrics()->cards()) {
        values << card->figure().value;
        subtitles << card->figure().subtitle;
    }
    // 450 at the counter and 300 in today's orders; the cancelled order counts nowhere.
    EXPECT_EQ(values, (QStringList { QStringLiteral("₺750,00"), QStringLiteral("₺450,00"),
                                     QStringLiteral("₺300,00"), QStringLiteral("₺450,00") }));
    // The five transactions are three counter sales and two orders; the sale of ten days ago is
    // left out. The receivable is written with a decimal point, unlike the card values with their
    // decimal comma.
    EXPECT_EQ(subtitles, (QStringList { QStringLiteral("5 İşlem (Kasa + Sipariş)"),
                                        QStringLiteral("3 Fiş / Kasa Satışı"),
                                        QStringLiteral("2 Kargo & Paket"),
                                        QStringLiteral("Toplam Alacak: ₺1234.50") }));

    // Every date's orders by stage ("kargoda" is on the way, "ready" on no badge), each badge
    // leading to the orders of its stage.
    struct Stage
    {
        const char *label;
        qint64 count;
        const char *location;
    };
    // The counts add up to five of the seven orders, as the ready and the cancelled one belong to
    // none of these badges. The link carries the stage's own key, so an order stored as "kargoda"
    // is reached through status=shipped.
    const Stage stages[] = {
        { "Yeni", 1, "/orders?status=created" },
        { "Hazırlanıyor", 2, "/orders?status=preparing" },
        { "Yolda", 1, "/orders?status=shipped" },
        { "Teslim", 1, "/orders?status=delivered" },
    };
    ASSERT_EQ(page->pipeline()->badges().size(), 4);
    for (int i = 0; i < 4; ++i) {
        PipelineBadge *badge = page->pipeline()->badges()[i];
        SCOPED_TRACE(stages[i].label);
        EXPECT_EQ(badge->stage().label, QString::fromUtf8(stages[i].label));
        EXPECT_EQ(badge->stage().count, stages[i].count);
        // Goes home first, so the location and the stack size checked after the click come from
        // this badge and not from the previous one.
        router->go(QStringLiteral("/"));
        QTest::mouseClick(badge, Qt::LeftButton);
        EXPECT_EQ(location(), QString::fromLatin1(stages[i].location));
        EXPECT_EQ(router->stack().size(), 1) << "the orders branch replaces the location";
    }
    page->pipeline()->allButton()->click();
    EXPECT_EQ(location(), QStringLiteral("/orders"));

    // Twelve products run low; the list holds five.
    ASSERT_TRUE(page->stockBanner()->isVisible());
    EXPECT_EQ(page->stockBanner()->headline(), QStringLiteral("5 ürün kritik stok seviyesinde!"));
    QTest::mouseClick(page->stockBanner(), Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/products"));

    // Five products sold this month; four shown.
    const QList<TopProductRow> top = page->topProducts()->rows();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0].name, QStringLiteral("Fındık İçi"));
    EXPECT_EQ(top[0].revenue, QStringLiteral("₺400,00"));
    // The order's lines count too: lokum 200 + 120 passes the pistachios' 300.
    EXPECT_EQ(top[1].name, QStringLiteral("Lokum"));
    EXPECT_EQ(top[1].revenue, QStringLiteral("₺320,00"));
    EXPECT_EQ(top[3].rank, 4);
    EXPECT_EQ(top[3].name, QStringLiteral("Çay")) << "the fifth, coffee, is never shown";

    // Kuruyemiş 700, Şekerleme 200 + 120, İçecek 100 + 60 of 1180.
    const QList<CategoryRow> categories = page->categories()->rows();
    ASSERT_EQ(categories.size(), 3);
    EXPECT_EQ(categories[0].name, QStringLiteral("Kuruyemiş"));
    // 700 / 1180 is 59.3 percent and 320 / 1180 is 27.1. The caption rounds to whole percents,
    // while the bar keeps the exact fraction.
    EXPECT_EQ(categories[0].caption, QStringLiteral("₺700,00 (%59)"));
    EXPECT_NEAR(categories[0].fill, 700.0 / 1180.0, 1e-9);
    EXPECT_EQ(categories[1].caption, QStringLiteral("₺320,00 (%27)"));
}

// Calls the row builders directly with values a seeded shop would hardly give: a share above 100
// percent, a negative one and one that ends in a half.
TEST_F(HomePageTest, CardRowsRoundTheShareAndHoldTheBar)
{
    const QList<CategoryRow> rows = categoryRows({
            { QStringLiteral("A"), 335.0, 33.5 },
            { QStringLiteral("B"), 1500.0, 150.0 },
            { QStringLiteral("C"), -50.0, -5.0 },
            { QStringLiteral("D"), 0.0, 0.0 },
            { QStringLiteral("E"), 1.0, 1.0 },
    });
    ASSERT_EQ(rows.size(), 4) << "the first four only";
    // 33.5 rounds up to 34 in the caption, but the fill stays at 0.335. The rows keep the order
    // they came in, so the smaller A remains ahead of B.
    EXPECT_EQ(rows[0].caption, QStringLiteral("₺335,00 (%34)"));
    EXPECT_DOUBLE_EQ(rows[0].fill, 0.335);
    EXPECT_EQ(rows[1].caption, QStringLiteral("₺1.500,00 (%150)"));
    // The fill is held between 0 and 1: 150 percent gives a full bar and -5 percent an empty one.
    // The caption is not held and still reads %150.
    EXPECT_DOUBLE_EQ(rows[1].fill, 1.0);
    EXPECT_DOUBLE_EQ(rows[2].fill, 0.0);

    QList<DashboardProductPerformance> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back({ QStringLiteral("Ürün %1").arg(i), 100.0 / i, i });
    // Five products with falling revenue go in, and the cut at four drops the last.
    const QList<TopProductRow> top = topProductRows(five);
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top.last().name, QStringLiteral("Ürün 4"));

    TopProductsCard empty;
    empty.setProducts({});
    EXPECT_TRUE(empty.isEmptyShown());
    EXPECT_EQ(empty.emptyText(), QStringLiteral("Henüz satış verisi yok"));
}

// Covers both tabs of the feed: an order goes to the injected opener, while a sale goes to the
// router.
TEST_F(HomePageTest, TheFeedListsOrdersAndSalesAndOpensThem)
{
    seedShop();
    open();
    OperationsFeed *feed = page->feed();
    EXPECT_EQ(feed->ordersTab()->label(), QStringLiteral("Canlı Siparişler (5)"));
    EXPECT_EQ(feed->salesTab()->label(), QStringLiteral("Son Satışlar (4)"));
    ASSERT_TRUE(feed->ordersTab()->isSelected());
    ASSERT_EQ(feed->rows().size(), 5);

    // Newest first: the order on its way to Ayşe, two lines, its stored "kargoda" reading "Yeni".
    FeedRow *first = feed->rows()[0];
    EXPECT_EQ(first->title(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(first->tag(), QStringLiteral("#SP-000102"));
    // The detail counts lines and not pieces: the order holds three pieces in two lines.
    EXPECT_EQ(first->detail(), QStringLiteral("2 Kalem Ürün · 11:30"));
    auto *pill = first->findChild<OrderCompactBadge *>();
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->style().label, QStringLiteral("Yeni"));
    EXPECT_EQ(feed->rows()[1]->title(), QStringLiteral("Müşteri")) << "an order without a customer";
    QTest::mouseClick(first, Qt::LeftButton);
    processEvents();
    // The opener receives the stored id, without the #SP- prefix that the tag adds for display.
    EXPECT_EQ(openedOrders, QStringList { QStringLiteral("000102") });

    QTest::mouseClick(feed->salesTab(), Qt::LeftButton);
    EXPECT_EQ(page->selectedFeedTab(), 1);
    ASSERT_TRUE(feed->salesTab()->isSelected());
    ASSERT_EQ(feed->rows().size(), 4);
    // Fetched after the switch of tab, because rows() then lists the four sales in place of the
    // five orders.
    FeedRow *sale = feed->rows()[0];
    EXPECT_EQ(sale->title(), QStringLiteral("₺200,00"));
    // The slip number is the first eight characters of the sale's id, so sale-0003-cccc is cut to
    // sale-000.
    EXPECT_EQ(sale->detail(), QStringLiteral("11:15 · Fiş: sale-000"));
    auto *method = qobject_cast<KorvaneStatusBadge *>(sale->trailing());
    ASSERT_TRUE(method);
    EXPECT_EQ(method->label(), QStringLiteral("CARD"));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_sales_tab"));
    QTest::mouseClick(sale, Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/sales/detail/sale-0003-cccc"));
    EXPECT_EQ(router->stack().size(), 2) << "pushed, so going back returns home";
}

// Pins the mapping from stored text to label. English and Turkish words for a stage share one
// label, and case does not matter, as "Preparing" and "TESLIM" show.
TEST_F(HomePageTest, StatusPillsFollowTheStoredStatus)
{
    const std::pair<const char *, const char *> cases[] = {
        { "created", "Yeni" },          { "kargoda", "Yeni" },     { "pending", "Yeni" },
        { "Preparing", "Hazırlanıyor" }, { "hazirlaniyor", "Hazırlanıyor" },
        { "shipped", "Yolda" },          { "yolda", "Yolda" },      { "ready", "Hazır" },
        { "hazir", "Hazır" },            { "delivered", "Teslim Edildi" },
        { "completed", "Teslim Edildi" }, { "TESLIM", "Teslim Edildi" },
        { "cancelled", "İptal" },        { "iptal", "İptal" },      { "", "Yeni" },
    };
    for (const auto &[status, label] : cases)
        EXPECT_EQ(orderCompactBadgeStyle(QString::fromUtf8(status)).label, QString::fromUtf8(label))
                << status;
    // The method is put in capitals and not translated.
    EXPECT_EQ(feedPaymentPill(QStringLiteral("card")), QStringLiteral("CARD"));
    EXPECT_EQ(feedPaymentPill(QStringLiteral("karma")), QStringLiteral("KARMA"));
}

// Nothing is seeded, so the load succeeds with no rows. That must give the dashboard with its
// empty texts and not the error view.
TEST_F(HomePageTest, AnEmptyShopShowsTheEmptyBands)
{
    open();
    ASSERT_EQ(page->view(), HomePage::View::dashboard);
    EXPECT_FALSE(page->stockBanner()->isVisible()) << "no banner and no gap without low stock";
    EXPECT_EQ(page->feed()->emptyText(), QStringLiteral("Henüz sipariş kaydı bulunmuyor."));
    EXPECT_TRUE(page->categories()->isEmptyShown());
    EXPECT_EQ(page->categories()->emptyText(), QStringLiteral("Henüz kategori verisi yok"));
    QTest::mouseClick(page->feed()->salesTab(), Qt::LeftButton);
    EXPECT_EQ(page->feed()->emptyText(), QStringLiteral("Henüz satış kaydı bulunmuyor."));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_empty"));
    // Both sections sit in the right column, so their positions compare directly. With the banner
    // hidden just one 16-pixel gap may separate them; the 1 makes up for QRect::bottom() being
    // inclusive.
    const int utilitiesTop = page->utilities()->y();
    EXPECT_EQ(utilitiesTop, page->pipeline()->geometry().bottom() + 1 + 16);
}

// Takes one page through loading, dashboard, refresh, error and retry, and checks on the way that
// the chosen feed tab is kept.
TEST_F(HomePageTest, AFailedLoadShowsTheErrorPanelAndTheRetryLoadsAgain)
{
    seedShop();
    open(QSize(1366, 768), false);
    EXPECT_EQ(page->view(), HomePage::View::loading) << "the first load shows the spinner";
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_loading"));
    ASSERT_TRUE(waitUntil([&] { return page->view() == HomePage::View::dashboard; }, 10000));

    // Pulled down at its top, the dashboard is computed again. The feed's tab survives it and
    // the figures stay on screen while it runs.
    QTest::mouseClick(page->feed()->salesTab(), Qt::LeftButton);
    // One minute before the pinned now, so it still counts as today: the counter card goes from
    // 450 to 500 and the sales tab from four to five.
    addSale(QStringLiteral("sale-0004-dddd"), 50.0, 50.0,
            Json(toIso8601String(pinnedNow().addSecs(-60))));
    QWidget *viewport = page->dashboardArea()->viewport();
    const QPointF centre(viewport->rect().center());
    // A positive vertical delta of 120 is one wheel notch upwards. The area already stands at its
    // top, so there is nothing left to scroll and the movement counts as a pull to refresh.
    QWheelEvent pull(centre, viewport->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &pull);
    // Checked before the event loop turns again: a refresh must not fall back to the loading view.
    EXPECT_EQ(page->view(), HomePage::View::dashboard);
    ASSERT_TRUE(waitUntil([&] { return page->feed()->salesTab()->label() == QStringLiteral("Son Satışlar (5)"); }, 10000));
    EXPECT_EQ(page->selectedFeedTab(), 1);
    EXPECT_TRUE(page->feed()->salesTab()->isSelected());
    EXPECT_EQ(page->metrics()->cards()[1]->figure().value, QStringLiteral("₺500,00"));

    // The category figures cannot be read: the whole dashboard fails with the query's own error.
    gateway.execute(QStringLiteral("ALTER TABLE sale_items RENAME TO sale_items_away"));
    page->frame()->header()->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->view() == HomePage::View::error; }, 10000));
    DashboardError *error = page->errorPanel();
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("dashboardErrorTitle")));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dashboardErrorTitle"))->text(),
              QStringLiteral("Ana sayfa verileri alınamadı"));
    EXPECT_TRUE(error->message().contains(QStringLiteral("sale_items"))) << error->message().toStdString();
    // At most one line break, so the text on show takes no more than two lines by its own breaks.
    EXPECT_LE(shown<QLabel>(QStringLiteral("dashboardErrorText"))->text().count(u'\n'), 1);
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_error"));

    // The table has to be back before the retry, or the second load would fail in the same way.
    gateway.execute(QStringLiteral("ALTER TABLE sale_items_away RENAME TO sale_items"));
    ASSERT_EQ(error->retryButton()->text(), QStringLiteral("Tekrar Dene"));
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->view() == HomePage::View::dashboard; }, 10000));
    EXPECT_EQ(page->selectedFeedTab(), 1);
}

// A cashier with an empty permission list is refused the reports, while the other shortcuts used
// here still work.
TEST_F(HomePageTest, TheShortcutsOpenTheirScreensAndTheReportsAskForThePermission)
{
    signIn(UserRole::cashier);
    open();
    QuickUtilitiesCard *utilities = page->utilities();

    QTest::mouseClick(utilities->tile(HomeUtility::reports), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(location(), QStringLiteral("/")) << "a cashier without the permission stays home";
    QLabel *denial = nullptr;
    // The refusal is shown by the notification host and not by the page, so the labels are
    // searched from the window down.
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == QStringLiteral("Yetki Hatası"))
            denial = label;
    ASSERT_TRUE(denial);
    bool named = false;
    for (QLabel *label : window->findChildren<QLabel *>())
        named = named || label->text().contains(QStringLiteral("(İşlem: Raporlar Yetkisi)"));
    EXPECT_TRUE(named);
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_reports_denied"));

    // These two tiles go through the openers given to the page, so they are counted by the
    // recorders and do not move the router.
    QTest::mouseClick(utilities->tile(HomeUtility::scan), Qt::LeftButton);
    QTest::mouseClick(utilities->tile(HomeUtility::collection), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(scannerOpened, 1);
    EXPECT_EQ(collectionOpened, 1);
    QTest::mouseClick(utilities->tile(HomeUtility::hardware), Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/hardware"));
    EXPECT_EQ(router->stack().size(), 2) << "opened on top of the home screen";
    // Clicked while the hardware screen is still on the stack: customers replaces the location, so
    // the size drops from 2 to 1, where hardware was pushed.
    QTest::mouseClick(utilities->tile(HomeUtility::customers), Qt::LeftButton);
    EXPECT_EQ(location(), QStringLiteral("/customers"));
    EXPECT_EQ(router->stack().size(), 1);
}

// The permission can come in two ways: an owner has it by role with an empty list, and a cashier
// needs its key in the list.
TEST_F(HomePageTest, TheReportsShortcutOpensTheReportsForAUserWithThePermission)
{
    for (const auto &[role, permissions] :
         { std::pair { UserRole::owner, QStringList {} },
           std::pair { UserRole::cashier, QStringList { permissionKey(Permission::reportsView) } } }) {
        signIn(role, permissions);
        box.reset();
        // The first pass leaves the reports on the stack; going home brings it back to one entry,
        // so that the push gives 2 in both passes.
        router->go(QStringLiteral("/"));
        open();
        QTest::mouseClick(page->utilities()->tile(HomeUtility::reports), Qt::LeftButton);
        EXPECT_EQ(location(), QStringLiteral("/reports"));
        EXPECT_EQ(router->stack().size(), 2);
    }
}

TEST_F(HomePageTest, AFeedRowOpensTheOrderDetailScreenAndTheScanButtonThePanel)
{
    seedShop();
    // Built without openers, so the page uses its own and real dialogs appear; open() would
    // install the recorders instead.
    page = new HomePage(container());
    window = std::make_unique<AppNotificationHost>(page);
    window->resize(1366, 768);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return page->view() == HomePage::View::dashboard; }, 10000));
    processEvents();

    QTest::mouseClick(page->feed()->rows()[0], Qt::LeftButton);
    OrderDetailsPage *details = nullptr;
    // The condition stores the pointer as it polls, so the widget found is ready for the next
    // check.
    ASSERT_TRUE(waitUntil([&] { return (details = shown<OrderDetailsPage>()) != nullptr; }, 10000));
    EXPECT_EQ(details->orderId(), QStringLiteral("000102"));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_order_detail"));
    // Closed again by a tap outside the dialog.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(8, 760));
    // The scan button is used after the order dialog has gone, so the scan panel opens over the
    // home screen alone.
    ASSERT_TRUE(waitUntil([&] { return shown<OrderDetailsPage>() == nullptr; }, 10000));

    page->scanButton()->click();
    ScanToOpenDialog *scan = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (scan = shown<ScanToOpenDialog>()) != nullptr; }, 10000));
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("home_scan_panel"));
}

} // namespace
} // namespace korvane::test
