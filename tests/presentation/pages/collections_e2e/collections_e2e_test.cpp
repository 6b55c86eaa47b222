/*
 * Runs collections, partial payments, returns and the sales history through the whole main window,
 * clicking from page to page as a user would. A test puts people and stock into the database first
 * and then calls start, which builds the simulator, the container, the router and the window over
 * that data. The helpers that open a page return it, or null when it did not come up, so a test
 * can stop at the step that failed. Results are read from the screen and the route as well as from
 * the ledger, the terminal journal and the receipts, since a step may look right in one and be
 * wrong in another.
 */
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"
#include "presentation/app_pages.h"
#include "presentation/main_window.h"
#include "presentation/pages/collections/collection_fixture.h"
#include "presentation/pages/customers/customer_card.h"
#include "presentation/pages/customers/fast_collection_bottom_sheet.h"
#include "presentation/pages/sales/catalogue_panel.h"
#include "presentation/pages/sales/sale_detail_page.h"
#include "presentation/pages/sales/sale_partial_payment_dialog.h"
#include "presentation/pages/sales/sale_return_dialog.h"
#include "presentation/pages/sales/sales_history_page.h"
#include "presentation/pages/sales/sales_page.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/router_view.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/network_providers.h"
#include "providers/customers/customer_list_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "support/settled_holder.h"
#include "support/widget_screenshot.h"

#include <QComboBox>
#include <QToolButton>

namespace korvane::test {
namespace {

// The program's window as its entry builds it once signed in: the router over the real route
// table and page factory inside the notification strip, in the main window. Under it the real
// state holders over a legacy database with its ledger triggers, the real card payment service
// over the bridge terminal simulator journaling in the same database, and the real print queue
// storing its jobs there.
class CollectionsEndToEndTest : public CollectionTest
{
protected:
    // setCentralWidget makes the strip a child of the main window, while the fixture's `window`
    // pointer owns it too. Taking it back first means that it is deleted once, by its pointer, and
    // not also by the main window.
    void TearDown() override
    {
        // The notification strip belongs to the fixture; the window only shows it.
        if (mainWindow)
            mainWindow->takeCentralWidget();
        // The main window goes before the base teardown, which deals with the fixture's own
        // objects.
        mainWindow.reset();
        CollectionTest::TearDown();
    }

    // Starts the simulator with `script` and the window over a new container, on the home tab.
    void start(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        // What an earlier start built goes from the outside in: the main window, the strip with
        // its pages, then the container those pages read their state from. In the other order the
        // pages would outlive their state holders.
        if (mainWindow)
            mainWindow->takeCentralWidget();
        mainWindow.reset();
        window.reset();
        box.reset();
        std::vector<ProviderOverride> overrides = customerOverrides();
        overrides.push_back(AppPages::routePages());
        // The API client points at the local machine, so no test talks to a server elsewhere.
        overrides.push_back(apiClientProvider.overrideWithValue(
                std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))));
        // The adapter takes the port as a value, which is why the simulator has to be running
        // before the overrides are put together.
        overrides.push_back(physicalCardPaymentServiceProvider.overrideWithValue(
                std::make_shared<PhysicalCardPaymentService>(
                        std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                                    sim->port(),
                                                                    QStringLiteral("generic"),
                                                                    QStringLiteral("vendor_sdk")),
                        std::make_shared<TerminalPaymentJournal>(
                                std::make_shared<DbGatewayImpl>(database)))));
        overrides.push_back(realReceipts());
        box = std::make_unique<Container>(std::move(overrides));
        const auto auth = box->read(authNotifierProvider);
        // The auth state settles before the user is set; a session load that ended later could
        // otherwise overwrite the owner signed in below.
        ASSERT_TRUE(test::waitUntilSettled(*auth));
        auth->setState(AppState<AuthUser>::success(
                AuthUser(AuthUser::Fields { .id = QStringLiteral("u1"),
                                            .name = QStringLiteral("Ayşe"),
                                            .role = UserRole::owner })));
        router = box->read(routerProvider);
        view = new RouterView(*router, box.get());
        window = std::make_unique<AppNotificationHost>(view);
        mainWindow = std::make_unique<MainWindow>();
        mainWindow->setCentralWidget(window.get());
        mainWindow->resize(1366, 768);
        mainWindow->show();
        processEvents();
        // Without the shell there is no navigation bar, and tab() would have nothing to press.
        ASSERT_TRUE(view->shell());
    }

    QString location() const { return router->current().state.location; }

    // Waits until the page on top is a P and returns it, or null when the wait runs out. The cast
    // result is also the condition, so a page of another type, such as the one being left, only
    // means waiting on.
    template<class P>
    P *front() const
    {
        P *page = nullptr;
        waitUntil([&] { return page = qobject_cast<P *>(view->currentPage()); });
        return page;
    }

    // The visible widget named `name` in the window or a dialog over it, passing over dialogs
    // that are closing.
    template<class W = QWidget>
    W *find(const QString &name) const
    {
        // Looks afresh on each round of the wait and returns null if nothing turns up in time. If
        // several widgets match, the last one in findChildren order is taken.
        W *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (W *w : mainWindow->findChildren<W *>(name)) {
                // This matters where a test opens the same dialog twice, as with the two partial
                // payments: the first may still be closing when the fields of the second are
                // looked up.
                const HostOverlay *overlay = HostOverlay::containing(w);
                if (w->isVisible() && (!overlay || !overlay->isFinishing()))
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }
    // A label that cannot be found gives a marker text instead of an empty string, so a failed
    // comparison tells a missing label from an empty one.
    QString text(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Callers pass the result of a lookup straight in: a null is reported as a failure and ends
    // only this helper. Events are processed after the click so that the navigation or dialog it
    // starts gets a chance to run.
    static void click(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        processEvents();
    }
    // The label is read as UTF-8, because names such as "Müşteriler" hold letters outside Latin-1;
    // read otherwise, the object name would match no button.
    void tab(const char *label)
    {
        click(view->shell()->navBar()->findChild<QAbstractButton *>(QStringLiteral("navItem:")
                                                                    + QString::fromUtf8(label)));
    }

    // The customer's account, opened from its card in the customers tab.
    CustomerDetailsPage *openAccount(const QString &id)
    {
        tab("Müşteriler");
        click(find(QStringLiteral("customerCard:") + id));
        // A wrong route is reported but does not stop the helper; whether the page is there is
        // decided by front below.
        EXPECT_EQ(location(), QStringLiteral("/customers/detail/") + id);
        return front<CustomerDetailsPage>();
    }

    // The collection screen, opened from the account's "Tahsilat Yap".
    CollectionPage *openCollectionOf(const QString &id)
    {
        // Stops when the account did not open, so that the caller's assertion on the returned page
        // reports it before anything is looked up on a null pointer.
        CustomerDetailsPage *account = openAccount(id);
        if (!account)
            return nullptr;
        click(account->findChild<QWidget *>(QStringLiteral("Tahsilat Yap")));
        EXPECT_EQ(location(), QStringLiteral("/customers/") + id + QStringLiteral("/collect"));
        return front<CollectionPage>();
    }

    // The sale's detail, reached from the counter's history button and the sale's card.
    SaleDetailsPage *openSale(const QString &saleId)
    {
        tab("Satış");
        // The history button belongs to the sales page's catalogue panel, so that page has to be
        // on top before the button can be pressed.
        auto *counter = front<SalesPage>();
        if (!counter)
            return nullptr;
        click(counter->catalogPanel()->historyButton());
        EXPECT_EQ(location(), QStringLiteral("/sales/history"));
        // The history page is only a step on the way; once it is up, the sale's card is searched
        // in the whole window.
        if (!front<SalesHistoryPage>())
            return nullptr;
        click(find(QStringLiteral("sale:") + saleId));
        EXPECT_EQ(location(), QStringLiteral("/sales/detail/") + saleId);
        return front<SaleDetailsPage>();
    }

    // Waits for `text` among the notices, then clears the strip for the next step.
    ::testing::AssertionResult noticeShown(const QString &text)
    {
        if (!waitUntil([&] { return notified(text); }, 10000)) {
            // On a timeout the notice on screen and those still waiting go into the failure text,
            // separated by bars, so the log tells what came instead.
            QStringList shown { notice() };
            for (const AppNotification &n : window->waiting())
                shown << n.text;
            return ::testing::AssertionFailure() << shown.join(u'|').toStdString();
        }
        // Emptying the strip keeps an old notice from satisfying a later wait for the same text.
        while (window->shown())
            window->showNext();
        return ::testing::AssertionSuccess();
    }

    // The journal as "state amount context" lines, oldest first.
    QStringList journal()
    {
        // A collection of 80 by card gives "committed 80.00 card_payment" once it is booked, and
        // "unreconciled 80.00 card_payment" while the ledger refuses it. Two fixed decimals let
        // the tests compare whole lines.
        QStringList lines;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT state, amount, context_type FROM terminal_payment_intents ORDER BY "
                     "rowid")))
            lines << QStringLiteral("%1 %2 %3")
                             .arg(json::text(row, "state"))
                             .arg(row["amount"].get<double>(), 0, 'f', 2)
                             .arg(json::text(row, "context_type"));
        return lines;
    }

    // Ledger rows of one type for one customer, oldest first. The tests use it with "collection"
    // for money taken on the collection screen, "payment" for money taken against a sale and
    // "refund" for money given back.
    Rows ledgerOf(const char *type, const QString &customerId)
    {
        return gateway.rawQuery(
                QStringLiteral("SELECT amount, payment_method, metadata, reference_id FROM "
                               "financial_transactions WHERE type = ? AND customer_id = ? ORDER "
                               "BY rowid"),
                { Json(QString::fromLatin1(type)), Json(customerId) });
    }

    // Writes the product straight into its table, so the stock starts at exactly `quantity` and
    // later readings can be worked out from the pieces sold and returned.
    void addStock(const char *id, const char *name, double price, double quantity)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["price"] = price;
        row["quantity"] = quantity;
        row["sale_type"] = "piece";
        row["created_at"] = "2026-01-01T10:00:00.000";
        row["updated_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }
    // Reads the stored quantity and not what a page shows. The product has to exist, as the first
    // row is taken without asking.
    double stockOf(const char *id)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                          { Json(QString::fromLatin1(id)) })
                .at(0)["quantity"]
                .get<double>();
    }

    // A sale recorded at the counter earlier.
    SaleEntity sell(const QString &customer,
                    const QList<SaleItemInput> &lines,
                    const QString &method,
                    double discount,
                    double paid)
    {
        // Goes through the sales controller, so stock and ledger move as they do for a sale made
        // on screen. It needs the container that start builds. A credit sale passes "debt" and a
        // `paid` of 0; a cash sale passes the total after the discount, such as 29 for 30 less 1.
        return *box->read(salesControllerProvider)
                        ->createSale(customer, {}, lines, method, std::nullopt, discount, paid);
    }

    // A credit sale to Ayşe of `count` teas at `price`, and its detail opened from the counter.
    SaleEntity openCreditSale(double count, double price)
    {
        // The customer and the stock go in before the window is built; the sale has to come after
        // start, because sell reads its controller from the new container.
        addPerson("c1", "Ayşe Kaya", "05321234567");
        addStock("p1", "Çay", price, 100);
        start();
        const SaleEntity credit = sell(QStringLiteral("c1"),
                                       { ledgerSaleLine(QStringLiteral("p1"), count, price) },
                                       QStringLiteral("debt"),
                                       0,
                                       0);
        // The page returned here is dropped, so the tests check for themselves that the detail is
        // on top.
        openSale(credit.id);
        return credit;
    }

    // The refund progress is kept in fsm_state, apart from `status`: the return test finds
    // partially_refunded here after one piece and refunded after all three.
    QString refundState(const QString &saleId)
    {
        return json::text(
                gateway.rawQuery(QStringLiteral("SELECT fsm_state FROM sales WHERE id = ?"),
                                 { Json(saleId) })
                        .at(0),
                "fsm_state");
    }

    void shoot(const QString &name, QSize size) { grabToPng(mainWindow.get(), size, name); }

    std::unique_ptr<TerminalSimProcess> sim;
    std::unique_ptr<MainWindow> mainWindow;
    // A plain pointer to the view inside the notification strip; each start sets it anew, so it
    // must not be kept across a second call.
    RouterView *view = nullptr;
};

// Puts a product name on a line made from an id, a count and a price, for a sale whose items are
// looked at on screen.
SaleItemInput named(SaleItemInput line, const char *name)
{
    line.productName = QString::fromUtf8(name);
    return line;
}

// The terminal approves the first charge and declines any other: a second charge would show.
Json approveOnce()
{
    // The replies are used in order, one for each sale request. A test that charges twice by
    // mistake therefore gets an error notice instead of the success it waits for.
    Json script = Json::object();
    script["sale"] = Json::array(
            { Json::parse(R"({"reply":{"decision":"Approved","authorizationCode":"A1B2C3",)"
                          R"("errorCode":null,"errorMessage":null}})"),
              Json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                          R"("errorCode":"05","errorMessage":"İkinci çekim"}})") });
    return script;
}

TEST_F(CollectionsEndToEndTest, CashCollectionFromTheAccountStoresItsReceiptJob)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 100, at(1));
    start();
    // Receipts are routed before the save, because the save is what produces the job that
    // receiptDocuments reads back.
    routeReceipts();
    CollectionPage *page = openCollectionOf(QStringLiteral("c1"));
    ASSERT_TRUE(page);
    shoot(QStringLiteral("collections_e2e_collection_1366"), QSize(1366, 768));
    // The comma is the decimal separator: "60,5" has to reach both the ledger and the receipt as
    // 60.5.
    typeAmount(page, QStringLiteral("60,5"));
    QTest::keyClicks(page->findChild<QPlainTextEdit *>(QStringLiteral("note")),
                     QStringLiteral("elden"));
    press(page, QStringLiteral("save"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Tahsilat başarıyla kaydedildi.")));
    // A recorded collection leaves the form and returns to the account it was opened from.
    EXPECT_EQ(location(), QStringLiteral("/customers/detail/c1"));

    const Rows rows = ledgerOf("collection", QStringLiteral("c1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 60.5);
    EXPECT_EQ(json::text(rows[0], "payment_method"), QStringLiteral("cash"));
    // -100 + 60.5 = -39.5. The receipt below has to state this balance, the one after the
    // collection, and not the -100 before it.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), -39.5, 1e-9);
    const QList<Json> receipts = receiptDocuments();
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0]["kind"], "collection");
    // Only the prefix is checked; the rest of the number is left open.
    EXPECT_TRUE(QString::fromStdString(receipts[0]["number"].get<std::string>())
                        .startsWith(QStringLiteral("TAH-")));
    EXPECT_EQ(receipts[0]["payment"], "Nakit");
    EXPECT_DOUBLE_EQ(receipts[0]["total"].get<double>(), 60.5);
    EXPECT_NEAR(receipts[0]["customerBalance"].get<double>(), -39.5, 1e-9);
    EXPECT_TRUE(journal().isEmpty()) << "cash never goes to the terminal";
}

TEST_F(CollectionsEndToEndTest, CardCollectionApprovedByTheTerminalIsRecordedAndCommitted)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, at(1));
    start(approveOnce());
    CollectionPage *page = openCollectionOf(QStringLiteral("c1"));
    ASSERT_TRUE(page);
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("80"));
    press(page, QStringLiteral("save"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Tahsilat başarıyla kaydedildi.")));
    EXPECT_EQ(location(), QStringLiteral("/customers/detail/c1"));
    const Rows rows = ledgerOf("collection", QStringLiteral("c1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(json::text(rows[0], "payment_method"), QStringLiteral("card"));
    // The authorisation code is kept with the ledger row, so a collection can be matched to the
    // charge behind it.
    EXPECT_TRUE(json::text(rows[0], "metadata").contains(QStringLiteral("A1B2C3")));
    // Comparing the whole list also proves that there was a single charge, of the full 80.
    EXPECT_EQ(journal(), QStringList { QStringLiteral("committed 80.00 card_payment") });
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
}

TEST_F(CollectionsEndToEndTest, DeclinedCardWritesNothingAndKeepsTheForm)
{
    Json script = Json::object();
    script["sale"] = Json::array(
            { Json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                          R"("errorCode":"51","errorMessage":"Yetersiz bakiye"}})") });
    addPerson("c1", "Ayşe Kaya", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, at(1));
    start(script);
    // Receipts are routed here too, so the empty list below means that none was made and not that
    // there was nowhere to send one.
    routeReceipts();
    CollectionPage *page = openCollectionOf(QStringLiteral("c1"));
    ASSERT_TRUE(page);
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("80"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }, 10000));
    EXPECT_TRUE(notice().contains(QStringLiteral("Yetersiz bakiye"))) << notice().toStdString();
    // The form is looked at once the submission is over, since until then the page could still
    // change or navigate away.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); }));
    EXPECT_EQ(location(), QStringLiteral("/customers/c1/collect"));
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("amount"))->text(), QStringLiteral("80"));
    EXPECT_TRUE(ledgerOf("collection", QStringLiteral("c1")).empty());
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), -80, 1e-9);
    EXPECT_TRUE(receiptDocuments().isEmpty());
    // The journal may keep a trace of the declined attempt; what matters is that no line of it
    // counts as committed.
    for (const QString &line : journal())
        EXPECT_FALSE(line.startsWith(QStringLiteral("committed"))) << line.toStdString();
}

TEST_F(CollectionsEndToEndTest, ApprovedCardTheLedgerRefusedIsRecordedOnceOnRetry)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, at(1));
    start(approveOnce());
    CollectionPage *page = openCollectionOf(QStringLiteral("c1"));
    ASSERT_TRUE(page);
    // The refusal is switched on once the page is open and lasts through the first save, so the
    // terminal approves a charge that the ledger then turns down.
    refuseCollections(true);
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("80"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); }));
    EXPECT_TRUE(ledgerOf("collection", QStringLiteral("c1")).empty());
    // Unreconciled stands for an approved charge without a ledger row; the retry has to settle
    // this intent and not open another.
    EXPECT_EQ(journal(), QStringList { QStringLiteral("unreconciled 80.00 card_payment") });
    EXPECT_EQ(location(), QStringLiteral("/customers/c1/collect"));

    refuseCollections(false);
    // The form still holds the card method and the 80, so pressing save again is the whole retry.
    press(page, QStringLiteral("save"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Tahsilat başarıyla kaydedildi.")));
    // The terminal would decline a second charge; the one approval stands for the collection.
    const Rows rows = ledgerOf("collection", QStringLiteral("c1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(json::text(rows[0], "metadata").contains(QStringLiteral("A1B2C3")));
    // A second charge would have added a second line, whatever its state.
    EXPECT_EQ(journal().size(), 1);
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
}

TEST_F(CollectionsEndToEndTest, QuickCollectionOnTheDebtorsFilterHandsOverToTheCollection)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    addPerson("c2", "Ali Veli");
    addPerson("c3", "Zeynep");
    debt(QStringLiteral("d1"), QStringLiteral("c1"), 80, at(1));
    debt(QStringLiteral("d2"), QStringLiteral("c2"), 12.5, at(2));
    start();
    // The filter is set after start, because start replaces the container and a value set earlier
    // would be lost with the old one.
    box->read(customerBalanceFilterProvider)->setState(CustomerBalanceFilter::debt);
    FastCollectionBottomSheet::show(view, *box);
    auto *sheet = find<FastCollectionBottomSheet>(QStringLiteral("fastCollectionSheet"));
    ASSERT_TRUE(sheet);
    // Waiting for one entry shows that the list has loaded; without it, the absence of c3 below
    // would prove nothing.
    ASSERT_TRUE(find(QStringLiteral("entry:c2")));
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("entry:c3"))) << "no debt";
    shoot(QStringLiteral("collections_e2e_quick_sheet_1366"), QSize(1366, 768));
    click(find(QStringLiteral("entry:c2")));
    EXPECT_EQ(location(), QStringLiteral("/customers/c2/collect"));
    CollectionPage *page = front<CollectionPage>();
    ASSERT_TRUE(page);
    // takeAll fills in the whole debt: 12.5 owed is written as "12,50", in the form the field
    // itself accepts.
    press(page, QStringLiteral("takeAll"));
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("amount"))->text(),
              QStringLiteral("12,50"));
    press(page, QStringLiteral("save"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Tahsilat başarıyla kaydedildi.")));
    const Rows rows = ledgerOf("collection", QStringLiteral("c2"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 12.5);
    EXPECT_NEAR(storedBalance(QStringLiteral("c2")), 0, 1e-9);
    // The other debtor still owes 80, so the money went to the customer picked in the sheet.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), -80, 1e-9);
}

TEST_F(CollectionsEndToEndTest, CreditSalePaidByCardInTwoPartsBecomesCompleted)
{
    // 2 × 20 leaves 40 owed. The first payment of 15 brings that down to 25, and the second of 25
    // closes the sale.
    const SaleEntity credit = openCreditSale(2, 20);
    ASSERT_TRUE(qobject_cast<SaleDetailsPage *>(view->currentPage()));
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Bekliyor"));
    // Opens the dialog, picks the card by its item data and not by position, and confirms. The
    // amount is text with a decimal comma, as a user would type it.
    const auto pay = [&](const char *amount) {
        click(find<QPushButton>(QStringLiteral("partialPayment")));
        auto *method = find<QComboBox>(QStringLiteral("methodBox"));
        ASSERT_TRUE(method);
        method->setCurrentIndex(method->findData(QStringLiteral("card")));
        auto *field = find<QLineEdit>(QStringLiteral("amountField"));
        field->setText(QString::fromLatin1(amount));
        click(find<QPushButton>(QStringLiteral("Öde")));
    };
    pay("15,00");
    EXPECT_TRUE(noticeShown(QStringLiteral("15.00 TL ödeme alındı.")));
    // The notice may come before the page shows the new figures, so the remaining amount is waited
    // for: 40 - 15 = 25.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("payRemaining")) == "25.00 TL"; }));
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Kısmi Ödeme"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("partialPayment"))->text(),
              QStringLiteral("Kısmi Ödeme Yap (25.00 TL borç)"));

    // A minute later the rest, in a new dialog under a key of its own.
    clock->advanceMs(60000);
    pay("25,00");
    EXPECT_TRUE(noticeShown(QStringLiteral("25.00 TL ödeme alındı.")));
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("statusChip")) == "Tamamlandı"; }));
    // Nothing is owed, so the button is gone. It is searched directly, because find would wait out
    // its whole limit for a widget that should not be there.
    EXPECT_FALSE(view->currentPage()->findChild<QPushButton *>(QStringLiteral("partialPayment")));
    EXPECT_EQ(text(QStringLiteral("payPaid")), QStringLiteral("40.00 TL"));

    // Two intents are right here, one for each part, and both have to end as committed.
    EXPECT_EQ(journal().size(), 2);
    for (const QString &line : journal())
        EXPECT_TRUE(line.startsWith(QStringLiteral("committed"))) << line.toStdString();
    const Rows payments = ledgerOf("payment", QStringLiteral("c1"));
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_DOUBLE_EQ(payments[0]["amount"].get<double>(), 15.0);
    EXPECT_DOUBLE_EQ(payments[1]["amount"].get<double>(), 25.0);
    EXPECT_EQ(json::text(payments[1], "payment_method"), QStringLiteral("card"));
    // -40 + 15 + 25 = 0: both parts count against the customer's debt and not only against the
    // sale.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
    const Rows sale = gateway.rawQuery(QStringLiteral("SELECT status, paid_amount FROM sales "
                                                      "WHERE id = ?"),
                                       { Json(credit.id) });
    EXPECT_EQ(json::text(sale.at(0), "status"), QStringLiteral("completed"));
    // paid_amount adds the parts up, 15 + 25 = 40, which equals the total and goes with the
    // completed status.
    EXPECT_DOUBLE_EQ(sale.at(0)["paid_amount"].get<double>(), 40.0);
}

TEST_F(CollectionsEndToEndTest, DiscountedSaleReturnedInPartThenInFull)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    addStock("p1", "Çay", 10, 50);
    start();
    // 3 × 10 less 1.00: a piece refunds its share of 29.00, not its 10.00 list price.
    const SaleEntity sale = sell(QStringLiteral("c1"),
                                 { ledgerSaleLine(QStringLiteral("p1"), 3, 10) },
                                 QStringLiteral("cash"),
                                 1,
                                 29);
    // 50 - 3 = 47. The returns below have to bring this to 48 and then back to 50.
    ASSERT_DOUBLE_EQ(stockOf("p1"), 47);
    // Kept for the last check: a cash refund is paid out at once, so it must not move the
    // customer's account.
    const double balanceBefore = storedBalance(QStringLiteral("c1"));
    ASSERT_TRUE(openSale(sale.id));
    // Fills the dialog in but does not confirm it, so the caller can read the proposed refund
    // first. The plus button is pressed once for each piece, on the only line of the sale.
    const auto giveBack = [&](int pieces, const char *reason) {
        click(find<QPushButton>(QStringLiteral("İade İşlemi")));
        ASSERT_TRUE(find<SaleReturnDialog>(QStringLiteral("saleReturnDialog")));
        for (int i = 0; i < pieces; ++i)
            click(find<QPushButton>(QStringLiteral("plus:0")));
        find<QLineEdit>(QStringLiteral("reasonField"))->setText(QString::fromUtf8(reason));
    };

    giveBack(1, "Bozuk");
    // Read before the confirmation and compared below with the amount booked, so the dialog cannot
    // promise one figure and pay another.
    const QString preview = text(QStringLiteral("refundTotal"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("refundMethod"))->currentData().toString(),
              QStringLiteral("cash"));
    shoot(QStringLiteral("collections_e2e_return_dialog_1366"), QSize(1366, 768));
    click(find<QPushButton>(QStringLiteral("İadeyi Onayla")));
    const Rows first = gateway.rawQuery(QStringLiteral("SELECT amount FROM refunds"));
    ASSERT_EQ(first.size(), 1u);
    // 29 / 3 is 9.666…, which has no exact amount in two decimals. The stored value may differ by
    // up to 0.005, as 9.67 does, and the rest of the test reckons with what was stored.
    const double refunded = first[0]["amount"].get<double>();
    EXPECT_NEAR(refunded, 29.0 / 3, 0.005);
    const QString amount = QString::number(refunded, 'f', 2);
    EXPECT_EQ(preview, amount + QStringLiteral(" TL"));
    EXPECT_TRUE(noticeShown(QStringLiteral("İade tamamlandı. %1 TL iade edildi.").arg(amount)));
    EXPECT_DOUBLE_EQ(stockOf("p1"), 48);
    Rows ledger = ledgerOf("refund", QStringLiteral("c1"));
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_DOUBLE_EQ(ledger[0]["amount"].get<double>(), refunded);
    EXPECT_EQ(refundState(sale.id), QStringLiteral("partially_refunded"));

    // The rows carry no returned quantity, so the dialog offers the three again; the two left
    // come back at their share of what was paid.
    giveBack(2, "Kalanı iade");
    // With 9.67 given back first, 29 - 9.67 = 19.33 remains. The second return has to take this
    // remainder, or the two would not add up to the 29.00 paid.
    const QString rest = QString::number(29 - refunded, 'f', 2);
    EXPECT_EQ(text(QStringLiteral("refundTotal")), rest + QStringLiteral(" TL"));
    click(find<QPushButton>(QStringLiteral("İadeyi Onayla")));
    EXPECT_TRUE(noticeShown(QStringLiteral("İade tamamlandı. %1 TL iade edildi.").arg(rest)));
    EXPECT_DOUBLE_EQ(stockOf("p1"), 50);
    // The tolerance is far below a hundredth, so no rounding difference may be left over or paid
    // twice.
    EXPECT_NEAR(gateway.rawQuery(QStringLiteral("SELECT SUM(amount) AS s FROM refunds"))
                        .at(0)["s"]
                        .get<double>(),
                29.0,
                1e-9);
    ledger = ledgerOf("refund", QStringLiteral("c1"));
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_NEAR(ledger[1]["amount"].get<double>(), 29 - refunded, 1e-9);
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), balanceBefore, 1e-9)
            << "the cash went back over the counter";
    EXPECT_EQ(refundState(sale.id), QStringLiteral("refunded"));
}

TEST_F(CollectionsEndToEndTest, CoreNextSendsThePartialPaymentToTheCollectionScreen)
{
    const SaleEntity credit = openCreditSale(1, 10);
    ASSERT_TRUE(qobject_cast<SaleDetailsPage *>(view->currentPage()));
    // Switched on after the sale is made and its detail is open, so the same button now has to
    // lead to the redirect instead of the payment dialog.
    box->read(coreNextSalesEngineEnabledProvider)->setState(true);
    click(find<QPushButton>(QStringLiteral("partialPayment")));
    // The redirect is waited for first; only then does the missing payment dialog mean that it was
    // replaced and not merely late.
    ASSERT_TRUE(find(QStringLiteral("collectionRedirect")));
    EXPECT_FALSE(mainWindow->findChild<QWidget *>(QStringLiteral("partialPaymentDialog")));
    click(find<QPushButton>(QStringLiteral("Tahsilat Ekranına Git")));
    EXPECT_EQ(location(), QStringLiteral("/customers/c1/collect"));
    CollectionPage *page = front<CollectionPage>();
    ASSERT_TRUE(page);
    // The balance is filled in, so the screen was opened for a customer it could load.
    EXPECT_FALSE(textOf(page, QStringLiteral("balanceAmount")).isEmpty());
    // Being sent on moves no money: there is neither a charge on the terminal nor a payment in the
    // ledger until the user saves there.
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(ledgerOf("payment", QStringLiteral("c1")).empty());
}

TEST_F(CollectionsEndToEndTest, CancelledSaleInTheHistoryAndItsDetail)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    addStock("p1", "Çay", 12.5, 50);
    addStock("p2", "Şeker", 30, 50);
    start();
    // A cash sale without a customer, 2 × 12.5 = 25 paid in full. It is there for contrast: the
    // badge must be missing from its card.
    const SaleEntity kept = sell(
            {}, { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) }, QStringLiteral("cash"), 0, 25);
    // 4 × 12.5 + 1 × 30 = 80, the total expected on the card. The two lines also give the detail
    // page two item rows to divide.
    const SaleEntity cancelled
            = sell(QStringLiteral("c1"),
                   { named(ledgerSaleLine(QStringLiteral("p1"), 4, 12.5), "Çay"),
                     named(ledgerSaleLine(QStringLiteral("p2"), 1, 30), "Şeker") },
                   QStringLiteral("debt"),
                   0,
                   0);
    // Cancelled at another till; the sync writes the status.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET status = 'cancelled' WHERE id = ?"),
                      { Json(cancelled.id) });
    // The status was written past the controller, so whatever it already holds is dropped and the
    // history is read again from the table.
    box->invalidate(salesHistoryControllerProvider);

    tab("Satış");
    click(front<SalesPage>()->catalogPanel()->historyButton());
    ASSERT_TRUE(front<SalesHistoryPage>());
    QWidget *card = find(QStringLiteral("sale:") + cancelled.id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->findChild<QLabel *>(QStringLiteral("cancelledBadge")));
    EXPECT_FALSE(find(QStringLiteral("sale:") + kept.id)
                         ->findChild<QLabel *>(QStringLiteral("cancelledBadge")));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("saleTotal"))->text(),
              QStringLiteral("₺80.00"));
    shoot(QStringLiteral("collections_e2e_history_cancelled_1366"), QSize(1366, 768));
    shoot(QStringLiteral("collections_e2e_history_cancelled_420"), QSize(420, 800));

    // The last shot was 420 wide, so the window goes back to its desktop width before the card is
    // clicked.
    mainWindow->resize(1366, 768);
    click(card);
    ASSERT_TRUE(front<SaleDetailsPage>());
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("İptal Edildi"));
    EXPECT_EQ(text(QStringLiteral("customerRow")), QStringLiteral("Müşteri: Ayşe Kaya"));
    // A cancelled sale offers no actions: the bar is not there at all, rather than present with
    // its buttons disabled.
    EXPECT_FALSE(view->currentPage()->findChild<QWidget *>(QStringLiteral("actionBar")));
    // One hairline between the two rows, one above the totals.
    EXPECT_EQ(view->currentPage()->findChildren<QFrame *>(QStringLiteral("itemsDivider")).size(),
              2);
    shoot(QStringLiteral("collections_e2e_detail_cancelled_1366"), QSize(1366, 768));
    shoot(QStringLiteral("collections_e2e_detail_cancelled_420"), QSize(420, 800));
}

} // namespace
} // namespace korvane::test
