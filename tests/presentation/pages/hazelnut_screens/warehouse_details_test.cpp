/*
 * Checks the warehouse details page on two levels. The plain tests hand built entities straight to
 * the page's static functions for figures, filtering and escrow search, with no window or
 * database. The fixture tests seed a real database, mount the page in the notification host, work
 * its widgets by object name, and read the result from labels, list models, signals or the stored
 * row. Seeding comes before the page is shown, and saves are waited for because their result
 * reaches the page later than the click.
 */
#include "presentation/pages/hazelnut_screens/hazelnut_screen_fixture.h"

#include "presentation/pages/hazelnut/warehouse_details_page.h"
#include "presentation/pages/hazelnut/warehouses_tab_view.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// The id is the type followed by the weight, so two movements in one list need a different type or
// weight to stay distinct.
WarehouseHazelnutMovementEntity movementOf(const QString &type, double kg,
                                           const std::optional<QString> &description = {})
{
    WarehouseHazelnutMovementEntity m;
    m.id = type + QString::number(kg);
    m.movementType = type;
    m.quantityKg = kg;
    m.description = description;
    return m;
}

// Net and remaining weight are set equal, which describes a batch of which nothing has been
// settled yet. The id joins customer and weight, so one customer can hold several batches as long
// as their weights differ.
CustomerHazelnutEscrowEntity heldBatch(const QString &customerId, double remaining,
                                       std::optional<QString> name = {}, std::optional<QString> phone = {},
                                       std::optional<QString> receipt = {}, std::optional<QString> notes = {})
{
    CustomerHazelnutEscrowEntity b;
    b.id = customerId + QString::number(remaining);
    b.customerId = customerId;
    b.remainingKg = remaining;
    b.netKg = remaining;
    b.customerName = std::move(name);
    b.customerPhone = std::move(phone);
    b.receiptNo = std::move(receipt);
    b.notes = std::move(notes);
    return b;
}

TEST(WarehouseDetailFigures, OwnStockIsWhatTheFarmersDoNotHold)
{
    struct Case
    {
        double stock, capacity;
        QList<double> escrows;
        double escrow, own, ratio, free;
    };
    // Own stock is stock minus escrow, floored at zero: 10000 - 5500 = 4500, but 1000 - 1500 gives
    // 0. A capacity of 0 means no limit, so ratio and free space both stay 0. With a limit, 7400 /
    // 8000 = 0.925 leaves 600 free, while 9000 / 8000 is capped at 1.0 and the free space at 0
    // instead of -1000.
    const Case cases[] {
        { 10000, 0, { 3000, 2500 }, 5500, 4500, 0, 0 },
        { 1000, 0, { 800, 700 }, 1500, 0, 0, 0 },
        { 7400, 8000, {}, 0, 7400, 0.925, 600 },
        { 9000, 8000, {}, 0, 9000, 1.0, 0 },
    };
    for (const Case &c : cases) {
        WarehouseEntity w;
        w.currentStockKg = c.stock;
        w.capacityKg = c.capacity;
        QList<CustomerHazelnutEscrowEntity> batches;
        for (double kg : c.escrows)
            batches << heldBatch(QStringLiteral("c"), kg);
        const auto f = WarehouseDetailsPage::figuresOf(w, batches);
        EXPECT_DOUBLE_EQ(f.escrowKg, c.escrow) << c.stock;
        EXPECT_DOUBLE_EQ(f.ownKg, c.own) << c.stock;
        EXPECT_DOUBLE_EQ(f.fillRatio, c.ratio) << c.stock;
        EXPECT_DOUBLE_EQ(f.freeKg, c.free) << c.stock;
    }
}

TEST(WarehouseDetailFigures, StatementFiltersAndSearchDoNotFoldTurkishLetters)
{
    const QList<WarehouseHazelnutMovementEntity> all {
        movementOf(QStringLiteral("ESCROW_IN"), 1500), movementOf(QStringLiteral("PURCHASE_IN"), 20),
        movementOf(QStringLiteral("TRANSFER_IN"), 30), movementOf(QStringLiteral("SALE_OUT"), 40, QStringLiteral("İrsaliye 77")),
        movementOf(QStringLiteral("RETURN_OUT"), 50),  movementOf(QStringLiteral("TRANSFER_OUT"), 1500.5),
        movementOf(QStringLiteral("SCALE_FIX"), 7),
    };
    // Joining the types in list order makes the comparison check the order as well as the
    // selection; an empty result becomes an empty string.
    const auto types = [](const QList<WarehouseHazelnutMovementEntity> &list) {
        QStringList t;
        for (const auto &m : list)
            t << m.movementType;
        return t.join(u',');
    };
    struct Case
    {
        const char *filter;
        const char *query;
        const char *expected;
    };
    // Filter and query must both match. Weights are searched as text with a decimal, so "1500" is
    // found in both 1500.0 and 1500.5 but "1500.0" in just the first. The query is trimmed and
    // ignores case, yet "cikis" does not stand for "çıkış", nor "irsaliye" for "İrsaliye".
    // SCALE_FIX belongs to no direction and is reachable through ALL alone.
    const Case cases[] {
        { "ALL", "", "ESCROW_IN,PURCHASE_IN,TRANSFER_IN,SALE_OUT,RETURN_OUT,TRANSFER_OUT,SCALE_FIX" },
        { "IN", "", "ESCROW_IN,PURCHASE_IN,TRANSFER_IN" },
        { "OUT", "", "SALE_OUT,RETURN_OUT,TRANSFER_OUT" },
        { "TRANSFER", "", "TRANSFER_IN,TRANSFER_OUT" },
        { "ALL", "1500", "ESCROW_IN,TRANSFER_OUT" },
        { "ALL", "1500.0", "ESCROW_IN" },
        { "ALL", " Transfer ", "TRANSFER_IN,TRANSFER_OUT" },
        { "ALL", "cikis", "" },
        { "OUT", "çıkış", "SALE_OUT,RETURN_OUT,TRANSFER_OUT" },
        { "ALL", "irsaliye", "" },
        { "ALL", "İrsaliye", "SALE_OUT" },
        { "IN", "scale", "" },
        { "ALL", "scale_fix", "SCALE_FIX" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(types(WarehouseDetailsPage::filterMovements(all, QString::fromUtf8(c.filter),
                                                              QString::fromUtf8(c.query))),
                  QString::fromUtf8(c.expected))
                << c.filter << " / " << c.query;
    // A type without a wording of its own is shown by its raw code, so an unfamiliar movement
    // still appears in the statement.
    EXPECT_EQ(WarehouseDetailsPage::movementLabel(QStringLiteral("SCALE_FIX")), QStringLiteral("SCALE_FIX"));
}

TEST(WarehouseDetailFigures, EscrowSearchCoversNamePhoneReceiptAndNote)
{
    const QList<CustomerHazelnutEscrowEntity> all {
        heldBatch(QStringLiteral("c1"), 100, QStringLiteral("Ali Yılmaz"), QStringLiteral("0532 123 45 67"),
                  QStringLiteral("EM-100"), QStringLiteral("kuru ürün")),
        heldBatch(QStringLiteral("c2"), 200, QStringLiteral("Veli Kaya"), {}, {}, {}),
        heldBatch(QStringLiteral("abc"), 300),
    };
    const auto ids = [](const QList<CustomerHazelnutEscrowEntity> &list) {
        QStringList t;
        for (const auto &b : list)
            t << b.customerId;
        return t.join(u',');
    };
    // Case is ignored for Turkish letters too, so "ÜRÜN" finds "ürün", but "urun" does not. The
    // last two queries find nothing although the third batch is labelled "Müşteri #abc": the
    // substitute label and the customer id are not searched.
    for (const auto &[query, expected] : std::vector<std::pair<QString, QString>> {
                 { "", "c1,c2,abc" }, { "123 45", "c1" }, { "em-100", "c1" }, { "ÜRÜN", "c1" }, { "urun", "" },
                 { "ürün", "c1" }, { "kaya", "c2" }, { "müşteri", "" }, { "abc", "" } })
        EXPECT_EQ(ids(WarehouseEscrowsTabView::search(all, query)), expected) << query.toStdString();
    EXPECT_EQ(WarehouseEscrowsTabView::customerLabel(all[2]), QStringLiteral("Müşteri #abc"));
    // Without a name the label uses the first eight characters of the id, so 0123456789 is cut to
    // 01234567.
    EXPECT_EQ(WarehouseEscrowsTabView::customerLabel(heldBatch(QStringLiteral("0123456789"), 1)),
              QStringLiteral("Müşteri #01234567"));
}

class WarehouseDetailsTest : public test::HazelnutScreenTest
{
protected:
    // The first call to box() builds the container, so extra overrides have to be added before
    // this. The container outlives window.reset(), and a test can therefore show a second page on
    // the same one; `page` then points to the new page.
    void showPage(const QString &id, QSize size = { 1366, 768 })
    {
        page = new WarehouseDetailsPage(box(), id);
        mount(page, size);
    }

    QString figure(const QString &name) const
    {
        auto *label = page->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Entries are found by their data value and triggered directly, without opening the popup, so
    // their wording may change freely. A failed assertion here leaves this helper but not the
    // calling test.
    void menu(const QString &value)
    {
        auto *button = page->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        ASSERT_NE(button, nullptr);
        for (QAction *a : button->menu()->actions())
            if (a->data().toString() == value) {
                a->trigger();
                processEvents();
                return;
            }
        FAIL() << "no menu entry " << value;
    }

    WarehouseDetailsPage *page = nullptr;
};

TEST_F(WarehouseDetailsTest, TheSummarySplitsTheStockAndTheStatementFollowsADispatch)
{
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 0, 50);
    gateway.execute(QStringLiteral("UPDATE warehouses SET capacity_kg = 8000, location = 'Giresun' WHERE id = 'w1'"));
    intake(3000, 52, QStringLiteral("w1"));
    intake(1500, 54, QStringLiteral("w1"));
    repo.transferBetweenWarehouses(QStringLiteral("w1"), WarehouseEntity::kMainId, 100, QStringLiteral("deneme"));
    // The trader's own hazelnuts on top of the farmers'.
    gateway.execute(QStringLiteral("UPDATE warehouses SET current_stock_kg = 7400 WHERE id = 'w1'"));
    showPage(QStringLiteral("w1"));
    // The intakes put 3000 + 1500 = 4500 kg in escrow, and the transfer of 100 kg does not lower
    // that. Own stock is 7400 - 4500 = 2900, free space 8000 - 7400 = 600, and the fill ratio 7400
    // / 8000 = 92.5 percent. The statement has three rows: two intakes and the transfer out.
    EXPECT_EQ(figure(QStringLiteral("title")), QStringLiteral("Silo 1"));
    EXPECT_EQ(figure(QStringLiteral("statStock")), QStringLiteral("7.400 kg"));
    EXPECT_EQ(figure(QStringLiteral("statEscrow")), QStringLiteral("4.500 kg"));
    EXPECT_EQ(figure(QStringLiteral("statOwn")), QStringLiteral("2.900 kg"));
    EXPECT_EQ(figure(QStringLiteral("statCapacity")), QStringLiteral("8.000 kg"));
    EXPECT_EQ(figure(QStringLiteral("freeCapacity")), QStringLiteral("Kalan Boş Kapasite: 600 kg"));
    EXPECT_EQ(figure(QStringLiteral("fillRatio")), QStringLiteral("Doluluk Oranı: %92.5"));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("capacityBar"))->property("barColor").value<QColor>(),
              AppColors::error);
    EXPECT_EQ(figure(QStringLiteral("statusBadge")), QStringLiteral("Aktif"));
    EXPECT_EQ(page->movementModel()->rowCount(), 3);
    grab(window.get(), { 1366, 768 }, QStringLiteral("warehouse-details"));

    type(page->searchField(), QStringLiteral("1500"));
    EXPECT_EQ(page->movementModel()->rowCount(), 1);
    // The search text stays in force when a chip is chosen. The 1500 kg row is an intake, so
    // adding OUT leaves nothing.
    click(page->findChild<QPushButton *>(QStringLiteral("chip:OUT")));
    EXPECT_EQ(page->movementModel()->rowCount(), 0);
    EXPECT_EQ(figure(QStringLiteral("movementsEmpty")), QStringLiteral("Arama kriterlerine uygun hareket bulunamadı."));
    // The tab's number counts the whole statement, so it remains 3 while the filtered list is
    // empty.
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("tab0"))->text().endsWith(QStringLiteral("3")));
    page->searchField()->clear();
    processEvents();
    EXPECT_EQ(page->movementModel()->rowCount(), 1); // the transfer out
    click(page->findChild<QPushButton *>(QStringLiteral("chip:OUT")));
    EXPECT_EQ(page->filter(), QStringLiteral("OUT")); // pressing the chosen chip keeps it
    click(page->findChild<QPushButton *>(QStringLiteral("chip:TRANSFER")));
    EXPECT_EQ(page->movementModel()->rowCount(), 1);

    click(page->findChild<QPushButton *>(QStringLiteral("dispatchButton")));
    HazelnutFormDialog *f = form(QStringLiteral("dispatchDialog"));
    ASSERT_NE(f, nullptr);
    type(f->lineField(QStringLiteral("amount")), QStringLiteral("400"));
    click(f->confirmButton());
    // The sale is saved and read back after the click, hence the wait. Stock falls to 7400 - 400 =
    // 7000, which is 87.5 percent of 8000. The farmers' 4500 kg are untouched, so the whole 400
    // comes off the own share.
    ASSERT_TRUE(waitUntil([&] { return figure(QStringLiteral("statStock")) == QStringLiteral("7.000 kg"); }));
    EXPECT_EQ(figure(QStringLiteral("statOwn")), QStringLiteral("2.500 kg"));
    EXPECT_EQ(figure(QStringLiteral("fillRatio")), QStringLiteral("Doluluk Oranı: %87.5"));
    EXPECT_EQ(page->movementModel()->rowCount(), 1); // the sale is no transfer
    click(page->findChild<QPushButton *>(QStringLiteral("chip:ALL")));
    EXPECT_EQ(page->movementModel()->rowCount(), 4);
}

TEST_F(WarehouseDetailsTest, TheEscrowsTabListsTheFarmersAndOpensTheirAccount)
{
    addFarmer(QStringLiteral("c2"), QStringLiteral("VELİ KAYA"), 0, QString());
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 0, 50);
    const auto first = intake(1000, 52, QStringLiteral("w1"));
    // Settling 400 of the first 1000 kg leaves 600 held. With the second farmer's 250 the header
    // total is 850.
    repo.cutEscrowPrice(first.id, 130, 400, QStringLiteral("CASH_PAID"), QStringLiteral("ALİ YILMAZ"), std::nullopt);
    intake(250, 50, QStringLiteral("w1"), QStringLiteral("c2"));
    showPage(QStringLiteral("w1"));
    click(page->findChild<QPushButton *>(QStringLiteral("tab1")));
    WarehouseEscrowsTabView *tab = page->escrowsTab();
    ASSERT_EQ(tab->model()->rowCount(), 2);
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("tab1"))->text().endsWith(QStringLiteral("2")));
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("escrowHeader"))->text(),
              QStringLiteral("2 Emanet Kaydı • Toplam 850 kg"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("warehouse-escrows"));

    type(tab->searchField(), QStringLiteral("4567"));
    ASSERT_EQ(tab->model()->rowCount(), 1);
    EXPECT_EQ(tab->model()->batches()[0].customerId, QStringLiteral("c1"));
    EXPECT_DOUBLE_EQ(tab->model()->batches()[0].remainingKg, 600);
    // The header keeps describing the whole escrow, 2 records and 850 kg, while the search narrows
    // the list to one.
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("escrowHeader"))->text(),
              QStringLiteral("2 Emanet Kaydı • Toplam 850 kg"));

    QSignalSpy opened(page, &WarehouseDetailsPage::customerRequested);
    QListView *list = tab->list();
    // The link is an area within the row that the delegate works out, not a widget, so the click
    // needs its rectangle and goes to the list's viewport. Row 0 is c1 because the search is still
    // active.
    const QRect link = WarehouseEscrowDelegate::linkRect(list->visualRect(list->model()->index(0, 0)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, link.center() + QPoint(20, 0));
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("c1"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
    processEvents();
    EXPECT_EQ(opened.count(), 1); // only the link opens the account

    type(tab->searchField(), QStringLiteral("yok"));
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("escrowsEmpty"))->text(),
              QStringLiteral("Arama kriterlerine uygun emanet kaydı bulunamadı."));
}

TEST_F(WarehouseDetailsTest, AMissingWarehouseOffersNoActionsAndADeleteClosesThePage)
{
    // No row has this id. The page falls back to a general title and hides its buttons; they still
    // exist as children, which is why visibility is tested.
    showPage(QStringLiteral("gone"));
    EXPECT_EQ(figure(QStringLiteral("detailStatus")), QStringLiteral("Depo bulunamadı veya silinmiş."));
    EXPECT_EQ(figure(QStringLiteral("title")), QStringLiteral("Depo Detayı"));
    EXPECT_FALSE(page->findChild<QToolButton *>(QStringLiteral("refreshButton"))->isVisible());
    EXPECT_FALSE(page->findChild<QToolButton *>(QStringLiteral("actionsButton"))->isVisible());
    window.reset();

    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 0, 50);
    showPage(QStringLiteral("w1"));
    EXPECT_EQ(figure(QStringLiteral("movementsEmpty")), QStringLiteral("Bu depoda henüz bir hareket kaydedilmemiş."));
    // A warehouse added without a capacity counts as unlimited, so the capacity bar is not created
    // at all.
    EXPECT_EQ(figure(QStringLiteral("statCapacity")), QStringLiteral("Sınırsız"));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("capacityBar")), nullptr);
    // The spy has to be connected before the delete starts, or the close request could be missed.
    QSignalSpy closed(page, &WarehouseDetailsPage::closeRequested);
    menu(QStringLiteral("delete"));
    ConfirmDialog *confirm = notice();
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    // Deleting archives the warehouse: the row can still be read and is merely inactive.
    EXPECT_FALSE(warehouse(QStringLiteral("w1")).isActive);
}

} // namespace
} // namespace korvane
