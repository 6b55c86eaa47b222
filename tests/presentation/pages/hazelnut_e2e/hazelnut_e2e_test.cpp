/*
 * Follows one farmer's hazelnuts through the desk in a single long test: a second silo is added, a
 * load is weighed in, bought in two parts, an advance is paid, a receipt is reprinted, and stock
 * is moved and sold. Each step starts from the kilos, balance and print jobs the earlier ones
 * left, so neither the order nor the amounts can be changed alone. Steps are made through the
 * window and checked on its notices and figures, on the printer sinks and the cloud, and at the
 * end in the database tables.
 */
#include "presentation/pages/hazelnut_e2e/hazelnut_e2e_fixture.h"

#include "presentation/pages/hazelnut/advance_dialog.h"
#include "presentation/pages/hazelnut/bulk_price_cut_dialog.h"
#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"
#include "presentation/pages/hazelnut/escrow_intake_dialog.h"
#include "presentation/pages/hazelnut/price_cut_dialog.h"
#include "presentation/pages/hazelnut/warehouse_details_page.h"
#include "presentation/pages/hazelnut/warehouses_tab_view.h"
#include "presentation/pages/products/products_page.h"
#include "presentation/widgets/confirm_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;
using test::printE2ePicture;

// Adds what the desk's own screens need: finding the farmer's tab, reading figures by label name,
// and clicking rows in lists that lie inside a scrolling page.
class HazelnutDeskTest : public test::HazelnutE2eTest
{
protected:
    // The farmer's tab as shown now: the account page builds it anew when his balance changes.
    CustomerEscrowTabView *escrowTab()
    {
        processEvents();
        return shown<CustomerEscrowTabView>();
    }

    QString figure(QWidget *in, const QString &name)
    {
        auto *label = in ? in->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    static void tick(QCheckBox *box, bool on)
    {
        ASSERT_NE(box, nullptr);
        // A click toggles the box, so it's made only when the state differs. The result is the
        // same whichever way the form sets the option at first.
        if (box->isChecked() != on)
            click(box);
        ASSERT_EQ(box->isChecked(), on) << box->text().toStdString();
    }

    // A click at `point` of a list inside the account page's scrolling body, scrolled into view.
    void clickInList(QAbstractItemView *list, QRect rect)
    {
        // `rect` is in the list's viewport coordinates. Its centre is mapped to the scroll area's
        // content to bring it into view with a margin; the click then uses the same `rect`, since
        // scrolling the outer page moves the list but not positions within it.
        for (QWidget *w = list->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                const QPoint at = list->viewport()->mapTo(scroll->widget(), rect.center());
                scroll->ensureVisible(at.x(), at.y(), 10, 60);
                break;
            }
        processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        processEvents();
    }

    void openWarehousesTab()
    {
        box->read(routerProvider)->go(AppRoutes::products);
        ProductsPage *products = shown<ProductsPage>();
        ASSERT_NE(products, nullptr);
        QPushButton *segment = nullptr;
        // The segment is found by its caption. If it isn't there, `segment` stays null and click()
        // reports it.
        for (QPushButton *b : products->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Depolar"))
                segment = b;
        click(segment);
        warehouses = shown<WarehousesTabView>();
        ASSERT_NE(warehouses, nullptr);
    }

    // Null until openWarehousesTab() has run, and looked up again on each call, since the test
    // leaves the products page and returns to it.
    WarehousesTabView *warehouses = nullptr;
};

// The main silo's stock through the test: 1.225,5 kg taken in, unchanged by the purchases of 600
// and 625,5 kg, then 725,5 after the transfer and 625,5 after the sale.
TEST_F(HazelnutDeskTest, AFarmersHazelnutsAreTakenInBoughtPaidForAndMoved)
{
    openDesk();
    const auto router = box->read(routerProvider);

    // A second silo from the warehouses tab.
    openWarehousesTab();
    click(warehouses->findChild<QPushButton *>(QStringLiteral("addWarehouseButton")));
    HazelnutFormDialog *add = form(QStringLiteral("addWarehouseDialog"));
    ASSERT_NE(add, nullptr);
    type(add->lineField(QStringLiteral("name")), QStringLiteral("Silo 2"));
    click(add->confirmButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("Silo 2 deposu başarıyla eklendi.")));
    ASSERT_TRUE(waitUntil([&] { return warehouses->warehouses().size() == 2; }));
    // Kept for the last check, which has to find the transferred kilos on this very silo.
    const QString silo2 = json::text(
            rows(QStringLiteral("SELECT id FROM warehouses WHERE name = 'Silo 2' AND is_active = 1")).at(0), "id");

    // At the weighbridge: 1250,5 kg gross in 25 sacks at 52,4, with every paper.
    router->push(AppRoutes::customerDetail(QStringLiteral("c1")));
    click(shown<QPushButton>(QStringLiteral("Emanet Fındık")));
    click(escrowTab()->findChild<QPushButton *>(QStringLiteral("intakeButton")));
    auto *intake = static_cast<EscrowIntakeDialog *>(form(QStringLiteral("escrowIntakeDialog")));
    ASSERT_NE(intake, nullptr);
    QComboBox *into = intake->choice(QStringLiteral("warehouse"));
    ASSERT_NE(into, nullptr);
    // Matched by prefix, so an entry may carry more than the silo's name. findText() gives -1 when
    // nothing matches, hence the check before the index is used.
    const int mainSilo = into->findText(QStringLiteral("Ana Depo"), Qt::MatchStartsWith);
    ASSERT_GE(mainSilo, 0);
    into->setCurrentIndex(mainSilo);
    type(intake->lineField(QStringLiteral("gross")), QStringLiteral("1250,5"));
    type(intake->lineField(QStringLiteral("sacks")), QStringLiteral("25"));
    type(intake->lineField(QStringLiteral("rendiment")), QStringLiteral("52,4"));
    // One kilo comes off per sack: 1.250,5 gross less 25 sacks is 1.225,5 net.
    EXPECT_EQ(figure(intake, QStringLiteral("netLine")), QStringLiteral("1.225,5 kg"));
    tick(intake->receiptOption(), true);
    tick(intake->labelsOption(), true);
    tick(intake->whatsappOption(), true);
    shoot(QStringLiteral("desk-intake"));
    click(intake->confirmButton());
    // The form has to close before the tables are read, so that the batch is there to be found.
    ASSERT_TRUE(formGone(QStringLiteral("escrowIntakeDialog")));
    const Rows batches = rows(QStringLiteral("SELECT id, receipt_no, net_kg, warehouse_id FROM customer_hazelnut_escrow"));
    ASSERT_EQ(batches.size(), 1u);
    const QString receiptNo = json::text(batches[0], "receipt_no");
    EXPECT_DOUBLE_EQ(row::real(batches[0], "net_kg"), 1225.5);
    EXPECT_EQ(json::text(batches[0], "warehouse_id"), WarehouseEntity::kMainId);

    // One receipt and a label per sack on the printers; the farmer gets one text.
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::receipt, 1));
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::orderLabel, 25));
    // Takes the intake receipt off the sink, leaving only later receipts for the reprint check
    // further down.
    const QString paper = printE2ePicture(receiptSink.nextJob(30000), QStringLiteral("intake-receipt"), 80);
    EXPECT_TRUE(paper.contains(receiptNo)) << paper.toStdString();
    for (int sack = 1; sack <= 25; ++sack) {
        const QByteArray label = labelSink.nextJob(30000);
        ASSERT_FALSE(label.isEmpty()) << "sack " << sack;
        // Each label must scan to exactly one code, the receipt number, so a sack can be traced to
        // its batch.
        EXPECT_EQ(scannedLabels(label, QStringLiteral("sack-label-%1").arg(sack)), QStringList { receiptNo })
                << "sack " << sack;
    }
    ASSERT_TRUE(waitUntil([&] { return texts().size() == 1; }, 30000));
    EXPECT_EQ(json::text(texts()[0], "event_key"), QStringLiteral("hazelnut_escrow_created"));
    EXPECT_EQ(json::text(texts()[0], "recipient"), QStringLiteral("05321234567"));

    // The silo's page shows the farmer's hazelnuts, their movement and his batch.
    router->push(AppRoutes::warehouseDetail(WarehouseEntity::kMainId));
    WarehouseDetailsPage *silo = shown<WarehouseDetailsPage>();
    ASSERT_NE(silo, nullptr);
    // The page fills in after it's shown, so the figure is waited for. Stock and escrow are equal
    // here because nothing has been bought yet.
    ASSERT_TRUE(waitUntil([&] { return figure(silo, QStringLiteral("statStock")) == QStringLiteral("1.225,5 kg"); }));
    EXPECT_EQ(figure(silo, QStringLiteral("statEscrow")), QStringLiteral("1.225,5 kg"));
    ASSERT_TRUE(waitUntil([&] { return silo->movementModel()->rowCount() == 1; }));
    EXPECT_EQ(silo->movementModel()->movementAt(0)->movementType, QStringLiteral("ESCROW_IN"));
    auto *held = silo->escrowsTab()->findChild<QListView *>(QStringLiteral("escrowList"));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(waitUntil([&] { return held->model() && held->model()->rowCount() == 1; }));
    router->pop();

    // 600 kg bought against his debt.
    clock->advanceMs(60000);
    // Switches the tab to the batches; their list is waited for before a row in it is used.
    click(escrowTab()->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return escrowTab()->batchList() != nullptr; }));
    {
        EscrowContentList *list = escrowTab()->batchList();
        // The cut action is an area within the row, not a widget, so there's no button to look up.
        // The delegate works out its rectangle from the row's area and the batch, read here from
        // the store; an empty one would leave nothing to click. The block keeps this `cut` apart
        // from the dialog of the same name below.
        const QRect cut = EscrowBatchDelegate::actionRect(list->visualRect(list->model()->index(0, 0)),
                                                          store().getCustomerEscrows(QStringLiteral("c1")).at(0),
                                                          EscrowBatchDelegate::Cut);
        ASSERT_FALSE(cut.isEmpty());
        clickInList(list, cut);
    }
    auto *cut = static_cast<PriceCutDialog *>(form(QStringLiteral("priceCutDialog")));
    ASSERT_NE(cut, nullptr);
    // The form opens on offsetting the debt, and the test leaves that choice as it is.
    EXPECT_EQ(cut->settlementType(), QStringLiteral("OFFSET_DEBT"));
    type(cut->lineField(QStringLiteral("kg")), QStringLiteral("600"));
    // The price comes to ₺136,24 a kilo: 600 × 136,24 = 81.744,00.
    EXPECT_EQ(figure(cut, QStringLiteral("cutTotal")), QStringLiteral("₺81.744,00"));
    // Unticked here and in the bulk purchase, so the count of texts can still be one afterwards.
    tick(cut->whatsappOption(), false);
    click(cut->confirmButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("600 kg fındık için ₺81.744,00 tutarında fiyat kesildi.")));
    ASSERT_TRUE(formGone(QStringLiteral("priceCutDialog")));
    // -5.000 + 81.744 = 76.744: the purchase clears the debt and leaves the farmer in credit. The
    // balance is a double, so it's compared to within half a kuruş.
    ASSERT_TRUE(waitUntil([&] { return std::abs(balance() - 76744.0) < 0.005; })) << balance();

    // The rest bought for cash from the drawer.
    clock->advanceMs(60000);
    click(escrowTab()->findChild<QPushButton *>(QStringLiteral("bulkCutButton")));
    auto *bulk = static_cast<BulkPriceCutDialog *>(form(QStringLiteral("bulkPriceCutDialog")));
    ASSERT_NE(bulk, nullptr);
    // The form offers all that is left, 1.225,5 - 600 = 625,5. The field holds it with a decimal
    // point, unlike the figures on labels, which use a comma.
    EXPECT_EQ(bulk->lineField(QStringLiteral("kg"))->text(), QStringLiteral("625.5"));
    click(bulk->findChild<QRadioButton *>(QStringLiteral("CASH_PAID")));
    EXPECT_EQ(bulk->settlementType(), QStringLiteral("CASH_PAID"));
    // At the same price as the first purchase: 625,5 × 136,24 = 85.218,12.
    EXPECT_EQ(figure(bulk, QStringLiteral("bulkTotal")), QStringLiteral("₺85.218,12"));
    tick(bulk->whatsappOption(), false);
    click(bulk->confirmButton());
    ASSERT_TRUE(formGone(QStringLiteral("bulkPriceCutDialog")));
    ASSERT_TRUE(waitUntil([&] {
        // One row from the single purchase and one from the bulk purchase, which had only one
        // batch left to cover.
        return row::real(rows(QStringLiteral("SELECT COUNT(*) AS n FROM hazelnut_price_cuts")).at(0), "n") == 2;
    }));

    // A cash advance for the next harvest.
    clock->advanceMs(60000);
    click(escrowTab()->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    auto *advance = static_cast<AdvanceDialog *>(form(QStringLiteral("advanceDialog")));
    ASSERT_NE(advance, nullptr);
    EXPECT_EQ(advance->paymentMethod(), QStringLiteral("cash"));
    type(advance->lineField(QStringLiteral("amount")), QStringLiteral("1000"));
    click(advance->confirmButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("ALİ YILMAZ adına ₺1.000,00 tutarında fındık avansı kaydedildi.")));
    ASSERT_TRUE(formGone(QStringLiteral("advanceDialog")));

    // The intake's receipt again, from its line in the history.
    click(escrowTab()->findChild<QPushButton *>(QStringLiteral("segment0")));
    ASSERT_TRUE(waitUntil([&] { return escrowTab()->movementList() != nullptr; }));
    {
        EscrowContentList *list = escrowTab()->movementList();
        // The intake is found by how its line begins, so the check doesn't depend on where the
        // history places it. -1 means no such line.
        int intakeRow = -1;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Emanet Girişi")))
                intakeRow = r;
        ASSERT_GE(intakeRow, 0);
        clickInList(list, list->visualRect(list->model()->index(intakeRow, 0)));
    }
    HazelnutFormDialog *line = form(QStringLiteral("movementDetailDialog"));
    ASSERT_NE(line, nullptr);
    click(line->findChild<QPushButton *>(QStringLiteral("printButton")));
    ASSERT_TRUE(noticeShown(QStringLiteral("Emanet teslim makbuzu yazıcıya gönderildi.")));
    click(line->findChild<QPushButton *>(QStringLiteral("closeButton")));
    ASSERT_TRUE(formGone(QStringLiteral("movementDetailDialog")));
    // The cut's and the bulk cut's statements, the advance's receipt and the reprint.
    ASSERT_TRUE(jobsDelivered(PrintDocumentKind::receipt, 5));
    QByteArray last;
    for (int job = 0; job < 4; ++job)
        last = receiptSink.nextJob(30000);
    const QString reprint = printE2ePicture(last, QStringLiteral("intake-reprint"), 80);
    EXPECT_TRUE(reprint.contains(receiptNo)) << reprint.toStdString();
    // Still only the intake's text: neither the purchases, the advance nor the reprint has sent
    // another.
    EXPECT_EQ(texts().size(), 1u);

    // On the silo's page: 500 kg moved to the second silo, 100 kg sold, and no delete.
    openWarehousesTab();
    QWidget *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = warehouses->findChild<QWidget *>(QStringLiteral("warehouseCard:") + WarehouseEntity::kMainId);
        return card != nullptr;
    }));
    click(card->findChild<QPushButton *>(QStringLiteral("detailsButton")));
    silo = shown<WarehouseDetailsPage>();
    ASSERT_NE(silo, nullptr);
    ASSERT_TRUE(waitUntil([&] { return figure(silo, QStringLiteral("statStock")) == QStringLiteral("1.225,5 kg"); }));
    // Buying changes whose hazelnuts they are, not how many are in the silo: both purchases
    // together move all 1.225,5 kg from escrow to own stock, and the total stays.
    EXPECT_EQ(figure(silo, QStringLiteral("statEscrow")), QStringLiteral("0 kg"));
    EXPECT_EQ(figure(silo, QStringLiteral("statOwn")), QStringLiteral("1.225,5 kg"));

    click(silo->findChild<QPushButton *>(QStringLiteral("transferButton")));
    HazelnutFormDialog *transfer = form(QStringLiteral("transferDialog"));
    ASSERT_NE(transfer, nullptr);
    QComboBox *target = transfer->choice(QStringLiteral("target"));
    ASSERT_NE(target, nullptr);
    const int toSilo2 = target->findText(QStringLiteral("Silo 2"), Qt::MatchStartsWith);
    ASSERT_GE(toSilo2, 0);
    target->setCurrentIndex(toSilo2);
    type(transfer->lineField(QStringLiteral("amount")), QStringLiteral("500"));
    click(transfer->confirmButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("500 kg fındık Silo 2 deposuna başarıyla transfer edildi.")));
    // 1.225,5 - 500 = 725,5. Waiting for it also makes sure the page has taken in the transfer
    // before the sale starts from it.
    ASSERT_TRUE(waitUntil([&] { return figure(silo, QStringLiteral("statStock")) == QStringLiteral("725,5 kg"); }));
    clock->advanceMs(60000);

    click(silo->findChild<QPushButton *>(QStringLiteral("dispatchButton")));
    HazelnutFormDialog *dispatch = form(QStringLiteral("dispatchDialog"));
    ASSERT_NE(dispatch, nullptr);
    type(dispatch->lineField(QStringLiteral("amount")), QStringLiteral("100"));
    click(dispatch->confirmButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("100 kg fındık çıkışı başarıyla yapıldı.")));
    ASSERT_TRUE(waitUntil([&] { return figure(silo, QStringLiteral("statStock")) == QStringLiteral("625,5 kg"); }));
    // The intake, the transfer and the sale; the purchases moved nothing, so they add no line.
    ASSERT_TRUE(waitUntil([&] { return silo->movementModel()->rowCount() == 3; }));
    shoot(QStringLiteral("desk-warehouse"));

    auto *menuButton = silo->findChild<QToolButton *>(QStringLiteral("actionsButton"));
    ASSERT_NE(menuButton, nullptr);
    // The action is triggered directly, without opening the menu. Were it missing, the wait for
    // the dialog below would fail.
    for (QAction *a : menuButton->menu()->actions())
        if (a->data().toString() == QStringLiteral("delete"))
            a->trigger();
    processEvents();
    ConfirmDialog *refused = nullptr;
    waitUntil([&] {
        for (ConfirmDialog *d : program->findChildren<ConfirmDialog *>())
            if (d->isVisible() && !d->isFinishing())
                refused = d;
        return refused != nullptr;
    });
    ASSERT_NE(refused, nullptr);
    QStringList said;
    // The labels are gathered into one string, so the check doesn't depend on which of them holds
    // the title, and a failure prints all the dialog says.
    for (QLabel *l : refused->findChildren<QLabel *>())
        said << l->text();
    EXPECT_TRUE(said.join(u'|').contains(QStringLiteral("Depo Silinemez"))) << said.join(u'|').toStdString();
    // The dialog only informs: without a cancel button there's no choice to make, and confirming
    // it must not delete the silo, as the next query checks.
    EXPECT_EQ(refused->cancelButton(), nullptr);
    shoot(QStringLiteral("desk-delete-refused"));
    click(refused->confirmButton());

    // What the store holds matches what was done.
    const Rows silos = rows(QStringLiteral("SELECT id, current_stock_kg, is_active FROM warehouses WHERE is_active = 1 ORDER BY name"));
    ASSERT_EQ(silos.size(), 2u);
    EXPECT_EQ(json::text(silos[0], "id"), WarehouseEntity::kMainId);
    EXPECT_DOUBLE_EQ(row::real(silos[0], "current_stock_kg"), 625.5);
    EXPECT_EQ(json::text(silos[1], "id"), silo2);
    EXPECT_DOUBLE_EQ(row::real(silos[1], "current_stock_kg"), 500);
    // Comes to 75.744. The cash purchase isn't in the sum: it was paid from the drawer and leaves
    // the farmer's account as it was.
    EXPECT_NEAR(balance(), -5000.0 + 81744.0 - 1000.0, 0.005);
    const Rows ledger = rows(QStringLiteral(
            "SELECT amount, debt_amount FROM financial_transactions WHERE customer_id = 'c1' ORDER BY logical_clock"));
    // The offset purchase and the advance, in that order. The purchase is booked in `amount` and
    // the advance in `debt_amount`, as one raises the balance and the other lowers it.
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_NEAR(row::real(ledger[0], "amount"), 81744.0, 0.005);
    EXPECT_NEAR(row::real(ledger[1], "debt_amount"), 1000.0, 0.005);
    const Rows drawer = rows(QStringLiteral("SELECT category, amount FROM cash_expenses ORDER BY created_at"));
    // Only what was paid in cash: the bulk purchase and then the advance. The purchase set against
    // the debt takes nothing from the drawer.
    ASSERT_EQ(drawer.size(), 2u);
    EXPECT_EQ(json::text(drawer[0], "category"), QStringLiteral("Fındık Alımı"));
    EXPECT_NEAR(row::real(drawer[0], "amount"), 85218.12, 0.005);
    EXPECT_EQ(json::text(drawer[1], "category"), QStringLiteral("Fındık Avansı"));
    EXPECT_NEAR(row::real(drawer[1], "amount"), 1000.0, 0.005);
}

} // namespace
} // namespace korvane
