/*
 * Checks how orders are grouped, titled, priced and searched, first through plain functions and
 * single cards, then through a whole page over the real store. The page tests store orders first,
 * open the page, act on its widgets and compare the cards, notices, counts and stored statuses.
 * Time is manual, so day titles and the search pause are exact. The paging test goes furthest: it
 * compares a list grown page by page with one built at once.
 */
#include "presentation/pages/orders_page/orders_page_fixture.h"

#include "support/await_task.h"
#include "support/widget_screenshot.h"

#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/pos_filter_bar.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/customers/customer_providers.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace korvane::test {
namespace {

// Builds an order in memory only, with one piece of p1 at the given price. No total is set, so the
// amounts expected below can be worked out from its line and discount alone.
OrderEntity dayOrder(const char *id,
                     QDateTime created,
                     double unitPrice,
                     double discount = 0.0,
                     const char *status = "created")
{
    OrderEntity order;
    order.id = QString::fromLatin1(id);
    order.createdAt = created;
    order.status = QString::fromLatin1(status);
    order.items = { orderLine("p1", 1, unitPrice) };
    order.discountAmount = discount;
    return order;
}

TEST(OrdersListParts, DayGroupsAreNewestFirstWithTodayYesterdayAndBareTitles)
{
    const QDate today(2026, 12, 11); // a Friday
    const QDateTime at(today, QTime(9, 0));
    // The future order stands last here but its group must come first, so the groups are ordered
    // by day and not by their place in the input.
    const QList<OrderEntity> orders {
        dayOrder("today-late", at.addSecs(3600), 50),
        dayOrder("yesterday", at.addDays(-1), 30),
        dayOrder("today-early", at, 20, 5),
        // A discount above its lines adds 0, not a negative amount.
        dayOrder("today-overdiscounted", at, 10, 40),
        dayOrder("two-days-ago", at.addDays(-2), 10),
        dayOrder("future", at.addDays(3), 10),
    };
    const QList<OrderDayGroup> groups = groupOrdersByDay(orders, today);
    ASSERT_EQ(groups.size(), 4);
    // Three days after Friday the 11th is Monday the 14th. Only today and yesterday get a word in
    // front; a coming day is titled like an older one.
    EXPECT_EQ(groups[0].title, QStringLiteral("14.12 Pzt"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Bugün • 11.12 Cum"));
    EXPECT_EQ(groups[2].title, QStringLiteral("Dün • 10.12 Per"));
    EXPECT_EQ(groups[3].title, QStringLiteral("09.12 Çrş"));
    EXPECT_EQ(groups[1].count(), 3);
    EXPECT_EQ(groups[1].orders.first().id, QStringLiteral("today-late"));
    // The discount is taken off each order before the sum: 50, then 20 - 5 = 15, then 10 - 40 held
    // at 0, which makes 65. Summing first would let the excess discount eat into the other orders.
    EXPECT_DOUBLE_EQ(groups[1].totalAmount, 50 + 15 + 0);

    // One full week, Monday to Sunday, far from the reference day so that no title gets a word in
    // front. The year is not part of the title.
    const struct
    {
        QDate day;
        const char *title;
    } weekdays[] = {
        { QDate(2025, 3, 3), "03.03 Pzt" }, { QDate(2025, 3, 4), "04.03 Sal" },
        { QDate(2025, 3, 5), "05.03 Çrş" }, { QDate(2025, 3, 6), "06.03 Per" },
        { QDate(2025, 3, 7), "07.03 Cum" }, { QDate(2025, 3, 8), "08.03 Cts" },
        { QDate(2025, 3, 9), "09.03 Paz" },
    };
    for (const auto &c : weekdays)
        EXPECT_EQ(formatOrderGroupTitle(c.day, today), QString::fromUtf8(c.title));
}

TEST(OrdersListParts, ScanSearchesTheOrderIdOfAPrintedCodeElseTheWholeText)
{
    // The id is what stands between the first and second bar, after outer spaces are removed. When
    // that part is empty, as in "order|" or "order||120.00", the text is searched whole instead of
    // searching for nothing.
    const std::pair<const char *, const char *> cases[] = {
        { "order|ORD-1", "ORD-1" },     { "  order|ORD-1|120.00 ", "ORD-1" },
        { "order|", "order|" },         { "order||120.00", "order||120.00" },
        { " SP-000004 ", "SP-000004" },
    };
    for (const auto &[scanned, query] : cases)
        EXPECT_EQ(orderScanSearchQuery(QString::fromUtf8(scanned)), QString::fromUtf8(query))
                << scanned;
}

TEST(OrdersListParts, CardAmountStrikesTheLineSumOnlyUnderADiscount)
{
    // Worked through: 2 x 60 = 120 less 20 shows 100 with 120 struck; 30 less 50 stops at 0 with
    // 30 struck; 1.5 x 10 = 15 has no discount and strikes nothing; a line without a price counts
    // as 0.
    const struct
    {
        QList<Json> lines;
        double discount;
        const char *shown;
        const char *struck;
    } cases[] = {
        { { orderLine("p1", 2, 60) }, 20, "₺100.00", "₺120.00" },
        { { orderLine("p1", 1, 30) }, 50, "₺0.00", "₺30.00" },
        { { orderLine("p1", 1.5, 10) }, 0, "₺15.00", "" },
        { { Json::object({ { "product_id", "p1" }, { "quantity", 2 } }) }, 0, "₺0.00", "" },
    };
    for (const auto &c : cases) {
        OrderEntity order = dayOrder("o", QDateTime(QDate(2026, 12, 11), QTime(9, 0)), 0);
        // The helper's own line is replaced, so just the lines of the case enter the sum.
        order.items = c.lines;
        order.discountAmount = c.discount;
        const OrderCard card(order, QStringLiteral("Ayşe"));
        EXPECT_EQ(card.amountText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(card.struckText(), QString::fromUtf8(c.struck));
    }
}

TEST(OrdersListParts, StatusBadgeReadsSynonymsInAnyCase)
{
    // Several stored spellings share one label, and upper or lower case makes no difference. A
    // status outside the known ones, such as "on_hold", falls to the general label instead of an
    // empty badge.
    const std::pair<const char *, const char *> cases[] = {
        { "created", "Yeni" },
        { "pending", "Yeni" },
        { "New", "Yeni" },
        { "processing", "Hazırlanıyor" },
        { "in_progress", "Hazırlanıyor" },
        { "ready", "Hazır" },
        { "Shipped", "Kuryede / Yolda" },
        { "kuryede", "Kuryede / Yolda" },
        { "out_for_delivery", "Kuryede / Yolda" },
        { "completed", "Teslim Edildi" },
        { "paid", "Ödendi" },
        { "canceled", "İptal" },
        { "returned", "İade Edildi" },
        { "failed", "Ödenmedi" },
        { "on_hold", "Diğer" },
    };
    for (const auto &[status, label] : cases)
        EXPECT_EQ(orderStatusMeta(QString::fromUtf8(status)).label, QString::fromUtf8(label))
                << status;
    // QColor ignores the alpha byte of a plain RGB value, so this compares with the opaque colour.
    EXPECT_EQ(orderStatusMeta(QStringLiteral("on_hold")).color, QColor(0x64748B));
}

TEST(OrdersListParts, CardTitleFallsBackThroughTheLookup)
{
    // The steps run in order: a name of spaces counts as none, so the lookup is asked by id; an id
    // it lacks gives the unknown title; an order without an id gets the general one.
    const QHash<QString, QString> lookup { { QStringLiteral("c1"), QStringLiteral("Mehmet") } };
    OrderEntity order;
    order.customerName = QStringLiteral("  ");
    order.customerId = QStringLiteral("c1");
    EXPECT_EQ(orderCardTitle(order, &lookup, false), QStringLiteral("Mehmet"));
    order.customerId = QStringLiteral("c9");
    // With no lookup and the last argument true the card shows dots, so a name still to come is
    // not announced as unknown.
    EXPECT_EQ(orderCardTitle(order, nullptr, true), QStringLiteral("..."));
    EXPECT_EQ(orderCardTitle(order, &lookup, false), QStringLiteral("Bilinmeyen Müşteri"));
    order.customerId.clear();
    EXPECT_EQ(orderCardTitle(order, &lookup, false), QStringLiteral("Genel Müşteri"));
}

// Opening the tab reads no list of every customer while each order's row names its customer.
TEST_F(OrdersPageTest, EveryCustomersNameIsReadOnlyForAnOrderItsRowCannotName)
{
    storeOrder(QStringLiteral("A"), 1);
    open();
    ASSERT_NE(page->card(QStringLiteral("A")), nullptr);
    EXPECT_EQ(page->card(QStringLiteral("A"))->title(), QStringLiteral("Ayşe Kaya"));
    // The lookup over the customers has not even been created in the box, which shows that nothing
    // on the page asked for it.
    EXPECT_FALSE(box().exists(customerLookupMapProvider));

    // A customer without a name makes the order's row unable to supply one, which is the case that
    // calls for the lookup.
    addCustomer(QStringLiteral("c2"), QString(), QStringLiteral("05321112234"));
    storeOrder(QStringLiteral("B"), 2, QStringLiteral("created"), QStringLiteral("c2"));
    // The box is shared by both pages opened here, so the controller is invalidated to make the
    // second page read the orders again and include B.
    box().invalidate(ordersControllerProvider);
    open();
    ASSERT_NE(page->card(QStringLiteral("B")), nullptr);
    // The lookup has no name for c2 either, so the title ends at the unknown customer, while A
    // keeps the name from its own row.
    EXPECT_EQ(page->card(QStringLiteral("B"))->title(), QStringLiteral("Bilinmeyen Müşteri"));
    EXPECT_EQ(page->card(QStringLiteral("A"))->title(), QStringLiteral("Ayşe Kaya"));
    EXPECT_TRUE(box().exists(customerLookupMapProvider));
}

TEST_F(OrdersPageTest, RouteStatusPreselectsItsChipAndLoadsOnlyThoseOrders)
{
    storeOrder(QStringLiteral("A"), 1, QStringLiteral("ready"));
    storeOrder(QStringLiteral("B"), 2, QStringLiteral("created"));
    open(QSize(1366, 768), QStringLiteral("ready"));
    EXPECT_EQ(page->statusFilter(), QStringLiteral("ready"));
    EXPECT_EQ(page->cards().size(), 1);
    ASSERT_NE(page->card(QStringLiteral("A")), nullptr);
    // The counts cover all stored orders and not just the filtered list: all reads 2 although a
    // single card is shown.
    EXPECT_EQ(page->statusCounts().value(QStringLiteral("all")), 2);
    EXPECT_EQ(page->statusCounts().value(QStringLiteral("ready")), 1);
    // Checks the chips both ways: the ready chip must be selected and the others must not be.
    for (PosFilterChip *chip : page->chipBar()->chips())
        EXPECT_EQ(chip->isSelected(), chip->data().value == QLatin1String("ready"));
}

TEST_F(OrdersPageTest, ScannedLabelSearchesTheOrderAndTypingWaitsForAPause)
{
    storeOrder(QStringLiteral("ORD-A"), 1);
    storeOrder(QStringLiteral("ORD-B"), 2);
    open();
    ASSERT_EQ(page->cards().size(), 2);
    // The search pause is not advanced before the cards are checked, so a scan has to search at
    // once, unlike typing further down.
    wedgeScan(QStringLiteral("order|ORD-A|10.00"));
    EXPECT_TRUE(page->frame()->isSearchOpen());
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("ORD-A"));
    processEvents();
    EXPECT_EQ(page->cards().size(), 1);
    ASSERT_NE(page->card(QStringLiteral("ORD-A")), nullptr);

    // Away from /orders the scanner leaves the keys alone.
    router->go(QStringLiteral("/sales"));
    // Without the focus the field cannot receive the burst as ordinary typing, so its unchanged
    // text shows that the page's scanner handling stayed out of it.
    page->frame()->searchField()->clearFocus();
    wedgeScan(QStringLiteral("order|ORD-B"));
    EXPECT_EQ(page->frame()->searchField()->text(), QStringLiteral("ORD-A"));
    router->go(QStringLiteral("/orders"));

    // The signal is raised directly in place of typing. One millisecond short of the pause the old
    // result still stands; the last millisecond starts the search.
    Q_EMIT page->frame()->searchTextEdited(QStringLiteral("ORD-B"));
    timers.advanceMs(OrdersPage::kSearchPauseMs - 1);
    processEvents();
    EXPECT_NE(page->card(QStringLiteral("ORD-A")), nullptr);
    timers.advanceMs(1);
    processEvents();
    EXPECT_EQ(page->cards().size(), 1);
    EXPECT_NE(page->card(QStringLiteral("ORD-B")), nullptr);
}

TEST_F(OrdersPageTest, SelectionRulesLockDeliveredOrdersAndKeepModeWhenEmptied)
{
    storeOrder(QStringLiteral("D1"), 1, QStringLiteral("delivered"));
    storeOrder(QStringLiteral("N1"), 2, QStringLiteral("created"));
    storeOrder(QStringLiteral("X1"), 3, QStringLiteral("cancelled"));
    open();
    // The helper waits until the card reports the long press, so the gesture did arrive and it is
    // the page that declines to select a delivered order.
    longPress(page->card(QStringLiteral("D1")));
    EXPECT_FALSE(page->isSelectionMode());

    longPress(page->card(QStringLiteral("N1")));
    ASSERT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->selectedIds(), QStringList { QStringLiteral("N1") });
    EXPECT_TRUE(opened.isEmpty()) << "a long press does not also open the order";
    EXPECT_TRUE(page->card(QStringLiteral("D1"))->showsLock());
    EXPECT_TRUE(page->quickActionBar()->isVisible());
    EXPECT_EQ(page->quickActionBar()->countText(), QStringLiteral("1 Seçildi"));

    // While selecting, a tap on a delivered order gives a notice instead of toggling it. The next
    // tap brings the selection to N1 and X1, which shows that D1 was not added.
    QTest::mouseClick(page->card(QStringLiteral("D1")), Qt::LeftButton);
    EXPECT_EQ(
            takeNotices(),
            QStringList { QStringLiteral("Teslim edilmiş siparişler toplu işlemden etkilenmez.") });
    QTest::mouseClick(page->card(QStringLiteral("X1")), Qt::LeftButton);
    EXPECT_EQ(page->selectedIds().size(), 2) << "cancelled orders stay selectable";

    // Taps toggle, so these two remove the last selected orders. The mode survives an empty
    // selection and the cards keep showing it; just the action bar hides.
    QTest::mouseClick(page->card(QStringLiteral("N1")), Qt::LeftButton);
    QTest::mouseClick(page->card(QStringLiteral("X1")), Qt::LeftButton);
    EXPECT_TRUE(page->selectedIds().isEmpty());
    EXPECT_TRUE(page->isSelectionMode());
    EXPECT_FALSE(page->quickActionBar()->isVisible());
    EXPECT_TRUE(page->card(QStringLiteral("N1"))->isSelectionMode());

    // With nothing selected the bar's actions do nothing.
    awaitTask(page->bulkChangeStatus(QStringLiteral("ready")));
    // The change is called on the page itself because the hidden bar offers no button. It must
    // neither write a status nor show a notice.
    EXPECT_EQ(storedStatus(QStringLiteral("N1")), QStringLiteral("created"));
    EXPECT_TRUE(takeNotices().isEmpty());
}

TEST_F(OrdersPageTest, DayToggleSelectsTheDayAndAnAllDeliveredDayCannotBeToggled)
{
    storeOrder(QStringLiteral("D1"), 1, QStringLiteral("delivered"));
    {
        // Stored by hand to give it a date of its own, 8 December, so that its day holds nothing
        // but a delivered order.
        OrderEntity older
                = newOrder(QStringLiteral("D0"), QStringLiteral("c1"), { orderLine("p1", 1, 10) });
        older.createdAt = QDateTime(QDate(2026, 12, 8), QTime(9, 0));
        orders->create(older);
        setStoredStatus(older.id, QStringLiteral("delivered"));
    }
    storeOrder(QStringLiteral("N1"), 2);
    open();
    ASSERT_EQ(page->dayHeaders().size(), 2);
    // The header counts both orders of the day, including the delivered one that the toggle will
    // leave out.
    EXPECT_EQ(page->dayHeaders()[0]->text(), QStringLiteral("Dün • 10.12 Per (2)"));
    EXPECT_FALSE(page->dayHeaders()[1]->checkBox()->isEnabled());

    page->dayHeaders()[0]->checkBox()->click();
    EXPECT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->selectedIds(), QStringList { QStringLiteral("N1") });
    // The box reads as checked although D1 is not selected: delivered orders do not count against
    // a complete day.
    EXPECT_TRUE(page->dayHeaders()[0]->checkBox()->isChecked());
    // Clearing through the day's box leaves selection mode, whereas tapping the last selected card
    // off keeps it.
    page->dayHeaders()[0]->checkBox()->click();
    EXPECT_FALSE(page->isSelectionMode());
}

TEST_F(OrdersPageTest, BulkReadyOverAMonthOfOrdersMovesCountsAndDeliveredIsRefused)
{
    storeMonthOfOrders();
    open();
    // Pages come as the list needs them: enough to fill the view, far from all 500.
    ASSERT_GE(page->cards().size(), OrdersController::kPageSize);
    ASSERT_LE(page->cards().size(), 2 * OrdersController::kPageSize);
    // Taken over the whole store, not the loaded cards: with statuses in turn, n % 6 = 2 holds for
    // 83 of the 500 orders. Neither order picked below is ready yet, so the count must rise by
    // exactly 2.
    const qint64 readyBefore = page->statusCounts().value(QStringLiteral("ready"));
    // The newest two: O-499 is "preparing" (499 % 6 = 1), O-498 "created".
    longPress(page->card(QStringLiteral("O-499")));
    QTest::mouseClick(page->card(QStringLiteral("O-498")), Qt::LeftButton);
    ASSERT_EQ(page->selectedIds().size(), 2);

    page->quickActionBar()->button(QStringLiteral("Hazır"))->click();
    processEvents();
    EXPECT_EQ(takeNotices(), QStringList { QStringLiteral("2 sipariş durumu güncellendi.") });
    EXPECT_EQ(page->statusCounts().value(QStringLiteral("ready")), readyBefore + 2);
    EXPECT_FALSE(page->isSelectionMode());
    // The card is looked up again by id instead of being kept from before the change, as the list
    // may have been redrawn.
    EXPECT_EQ(page->card(QStringLiteral("O-499"))->badgeLabel(), QStringLiteral("Hazır"));

    longPress(page->card(QStringLiteral("O-499")));
    // A refusal leaves the selection and its mode in place, while a success ends them, and the
    // stored status stays as it was.
    page->quickActionBar()->button(QStringLiteral("Teslim Edildi"))->click();
    processEvents();
    EXPECT_EQ(takeNotices(),
              QStringList {
                      QStringLiteral("Durum güncellenemedi: Teslim işlemi toplu olarak yapılamaz; "
                                     "satış ve ödeme adımları gerektirir.") });
    EXPECT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->selectedIds(), QStringList { QStringLiteral("O-499") });
    EXPECT_EQ(storedStatus(QStringLiteral("O-499")), QStringLiteral("ready"));
}

// Where each card and day header stands in the list, and what the headers say.
QStringList listLayout(OrdersPage *shown)
{
    // Positions are taken relative to the scrolled content, not the visible area, so lists at
    // different scroll positions can be compared.
    QWidget *list = shown->listView()->widget();
    QStringList lines;
    for (OrderDateGroupHeader *header : shown->dayHeaders())
        lines << QStringLiteral("%1 %2 @%3,%4 %5")
                         .arg(header->text(), header->totalText())
                         .arg(header->mapTo(list, QPoint()).x())
                         .arg(header->mapTo(list, QPoint()).y())
                         .arg(header->checkBox()->isEnabled());
    QList<OrderCard *> cards = shown->cards();
    // Sorted by place, top to bottom and then left to right, so the comparison depends on where
    // cards stand and not on the order in which the page keeps them.
    std::sort(cards.begin(), cards.end(), [&](OrderCard *a, OrderCard *b) {
        const QPoint pa = a->mapTo(list, QPoint()), pb = b->mapTo(list, QPoint());
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    // Size and both selection flags are part of each line, so a card in the right place but with
    // another width or state still makes the layouts differ.
    for (OrderCard *card : cards)
        lines << QStringLiteral("%1 %2x%3 @%4,%5 %6%7")
                         .arg(card->order().id)
                         .arg(card->width())
                         .arg(card->height())
                         .arg(card->mapTo(list, QPoint()).x())
                         .arg(card->mapTo(list, QPoint()).y())
                         .arg(card->isSelectionMode())
                         .arg(card->isSelectedCard());
    return lines;
}

// A page arriving adds its cards to those shown: the first page's cards stay the same widgets,
// the day the two pages share counts and sums all its orders, the selection and the scroll
// position hold, and the list reads as one built afresh over the same orders.
TEST_F(OrdersPageTest, NextPageAddsItsCardsToTheShownOnesAsAFreshListWouldShowThem)
{
    storeMonthOfOrders();
    open();
    const qsizetype before = page->cards().size();
    ASSERT_GE(before, OrdersController::kPageSize);
    // A guarded pointer turns null if its card is destroyed, so it later tells a card that was
    // kept from one rebuilt under the same id.
    const QPointer<OrderCard> first = page->card(QStringLiteral("O-499"));
    longPress(first);
    ASSERT_TRUE(page->isSelectionMode());
    // Some 17 orders a day: the last shown day goes on in the next page.
    const qsizetype days = page->dayHeaders().size();
    const QPointer<OrderDateGroupHeader> shared = page->dayHeaders().last();
    // The header's text contains the day's count, so it has to change when the next page brings
    // more orders of that day.
    const QString sharedBefore = shared->text();

    QScrollBar *bar = page->listView()->verticalScrollBar();
    // Reaching the bottom is what makes the list ask for its next page. The position is noted
    // right after, as the longer list raises the maximum but must not move the value.
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    processEvents();
    processEvents();
    ASSERT_EQ(page->cards().size(), before + OrdersController::kPageSize);
    EXPECT_EQ(page->card(QStringLiteral("O-499")), first.data());
    EXPECT_TRUE(first && first->isSelectedCard());
    ASSERT_TRUE(shared);
    // The day shared by the two pages keeps its header at the same index; a second header for that
    // day would mean the pages were appended without being joined.
    EXPECT_EQ(page->dayHeaders().at(days - 1), shared.data());
    EXPECT_NE(shared->text(), sharedBefore);
    EXPECT_EQ(bar->value(), scrolled);
    // A card that arrives while orders are being selected has to be in selection mode too, or a
    // tap on it would open the order.
    EXPECT_TRUE(page->cards().last()->isSelectionMode());
    const QStringList extended = listLayout(page);

    // The same orders and selection in a page built at once.
    OrdersPage *grown = page;
    // The grown window is set aside rather than closed, and both pages share one box, so the fresh
    // page finds the two loaded pages of orders there.
    auto grownWindow = std::move(window);
    auto *fresh = new OrdersPage(box(), std::nullopt, timers, OrdersPage::Openers {});
    AppNotificationHost freshWindow(fresh);
    // The same size is needed because card widths and positions follow from the width of the
    // window.
    freshWindow.resize(grownWindow->size());
    freshWindow.show();
    processEvents();
    processEvents();
    ASSERT_EQ(fresh->cards().size(), before + OrdersController::kPageSize);
    longPress(fresh->card(QStringLiteral("O-499")));
    EXPECT_EQ(listLayout(fresh), extended);
    // Put back so that the fixture closes this window at the end; the fresh one is a local and
    // goes with the test body.
    window = std::move(grownWindow);
    page = grown;
}

TEST_F(OrdersPageTest, BulkCancelAsksFirstAndSkipsCancelledOrders)
{
    storeOrder(QStringLiteral("N1"), 1);
    storeOrder(QStringLiteral("X1"), 2, QStringLiteral("cancelled"));
    open();
    // Selecting everything includes the cancelled order, so the selection holds 2 while the final
    // notice must speak of 1.
    page->selectAll();
    ASSERT_EQ(page->selectedIds().size(), 2);
    page->quickActionBar()->button(QStringLiteral("İptal"))->click();
    // The question is shown asynchronously; the lambda stores the dialog as soon as it exists, and
    // nothing is cancelled until its confirm button is clicked.
    ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(
            waitUntil([&] { return (dialog = window->findChild<ConfirmDialog *>()) != nullptr; }));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isSelectionMode(); }));
    EXPECT_EQ(takeNotices(), QStringList { QStringLiteral("1 sipariş başarıyla iptal edildi.") });
    EXPECT_EQ(storedStatus(QStringLiteral("N1")), QStringLiteral("cancelled"));
}

TEST_F(OrdersPageTest, EmptyListNamesTheFilterAndOffersTheWizard)
{
    open();
    EXPECT_TRUE(page->emptyView()->isVisible());
    // The text stands whole under the icon's disc, which keeps its icon.
    const auto expectTitle = [&](const QString &text) {
        // Both labels are found by object name, so renaming them in the view breaks this check. A
        // failed assertion here leaves just the lambda.
        auto *disc = page->emptyView()->findChild<QLabel *>(QStringLiteral("emptyStateDisc"));
        auto *title = page->emptyView()->findChild<QLabel *>(QStringLiteral("emptyStateTitle"));
        ASSERT_TRUE(disc && title);
        EXPECT_EQ(title->text(), text);
        EXPECT_TRUE(disc->text().isEmpty());
        EXPECT_FALSE(disc->pixmap().isNull());
        // Both areas are mapped into the page's coordinates first; the labels' own rectangles
        // could not be compared with each other.
        const QRect discArea(disc->mapTo(page, QPoint()), disc->size());
        const QRect titleArea(title->mapTo(page, QPoint()), title->size());
        EXPECT_FALSE(discArea.intersects(titleArea));
        // The title must be at least as tall as its wrapped text needs, so no line is cut off. The
        // next check has its first word fit the width, since wrapping between words cannot help a
        // word that is too wide.
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        EXPECT_LE(title->fontMetrics().horizontalAdvance(text.section(u' ', 0, 0)), title->width());
    };
    expectTitle(QStringLiteral("Henüz sipariş oluşturulmamış."));
    grabToPng(window.get(), window->size(), QStringLiteral("orders_empty_state"));
    page->emptyView()->findChild<QPushButton *>(QStringLiteral("emptyCreateOrder"))->click();
    processEvents();
    EXPECT_EQ(wizardOpened, 1);
    // The filter changes the sentence: an empty status speaks of the category, not of a shop
    // without orders.
    page->chooseStatus(QStringLiteral("ready"));
    processEvents();
    expectTitle(QStringLiteral("Bu kategoride sipariş yok."));
}

TEST_F(OrdersPageTest, BreakpointsPlaceTheNewOrderButtonGridAndBar)
{
    storeOrder(QStringLiteral("N1"), 1);
    // The switch lies between 900 and 899 pixels: the page has one of the two buttons for a new
    // order visible on either side, never both.
    open(QSize(900, 700));
    EXPECT_TRUE(page->newOrderButton()->isVisible());
    EXPECT_FALSE(page->floatingButton()->isVisible());
    window->resize(899, 700);
    processEvents();
    EXPECT_FALSE(page->newOrderButton()->isVisible());
    EXPECT_TRUE(page->floatingButton()->isVisible());
    // Outside selection mode a plain tap opens the order, which the fixture records by its id.
    QTest::mouseClick(page->card(QStringLiteral("N1")), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(opened, QStringList { QStringLiteral("N1") });
}

TEST_F(OrdersPageTest, ScreenshotsAtTheBreakpoints)
{
    for (int n = 0; n < 6; ++n)
        storeOrder(QStringLiteral("N%1").arg(n),
                   n,
                   n % 2 ? QStringLiteral("ready") : QStringLiteral("created"));
    open(QSize(900, 700));
    // 960 and 959, 900 and 899, 720 and 719 are neighbours, so each pair pictures the page on both
    // sides of that width.
    const struct
    {
        int width;
        const char *name;
    } sizes[] = { { 1366, "orders_page_1366" }, { 960, "orders_page_960" },
                  { 959, "orders_page_959" },   { 900, "orders_page_900" },
                  { 899, "orders_page_899" },   { 720, "orders_page_720" },
                  { 719, "orders_page_719" },   { 599, "orders_page_599" } };
    // One page is resized through the widths instead of being opened anew, with events processed
    // twice before each picture so the layout can settle. Only the existence of the picture is
    // checked, not its content.
    for (const auto &c : sizes) {
        window->resize(c.width, 700);
        processEvents();
        processEvents();
        const QImage shot = grabToPng(window.get(), window->size(), QString::fromLatin1(c.name));
        EXPECT_FALSE(shot.isNull());
    }
}

} // namespace
} // namespace korvane::test
