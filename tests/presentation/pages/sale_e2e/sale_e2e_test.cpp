/*
 * Drives whole sales through the program's window, from a scan or a tap to the stored rows, the
 * printed receipt and the requests the card terminal reads. The usual order is to seed the
 * catalogue, open the program, point its settings at simulators, fill the cart, pay, and then
 * compare the screen with the database. The card tests follow one attempt by its idempotency key
 * and its intent's state, which tells a retry from a second charge. Notices and print jobs are
 * consumed as they are read, so a step that leaves some behind hands them to the next check.
 */
#include "presentation/pages/sale_e2e/sale_e2e_fixture.h"

#include "config/theme/app_colors.h"
#include "domain/scale_adapters/scale_sim_process.h"
#include "infrastructure/sales/cart_persistence_service.h"
#include "platform/prefs/json_file_preferences.h"
#include "presentation/pages/hardware/device_editor.h"
#include "presentation/pages/sales/live_scale_dialog.h"
#include "presentation/pages/sales/sale_detail_page.h"
#include "presentation/pages/sales/sales_history_page.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/discount_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QToolButton>

#include <csignal>

namespace korvane::test {
namespace {

// The same barcode is also the product's id in the cart, so cart lines read as this code, "=", and
// the quantity.
const QString kMilk = QStringLiteral("8690000000035");

// The declined and approved answers of the terminal simulator.
Json terminalSaleReplies(std::initializer_list<const char *> decisions)
{
    // One reply per decision, in the order given, so a test scripts its first charge and its retry
    // separately.
    Json replies = Json::array();
    for (const char *decision : decisions) {
        // Compared as a QByteArray because `==` on two char pointers would compare addresses. A
        // word other than "Approved" gives the declined reply.
        const bool approved = QByteArray(decision) == "Approved";
        replies.push_back(Json::parse(
                approved ? R"({"reply":{"decision":"Approved","authorizationCode":"A1B2C3",)"
                           R"("errorCode":null,"errorMessage":null}})"
                         : R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                           R"("errorCode":"51","errorMessage":"Yetersiz bakiye"}})"));
    }
    // The replies are filed under the operation's name, the same "sale" that terminalRequests
    // counts. Callers may still edit the returned script, for instance to add a delay or put
    // another reply in front.
    Json script = Json::object();
    script["sale"] = replies;
    return script;
}

TEST_F(SaleE2eTest, AWeightLabelScannedWithRealKeysBecomesAWeighedLine)
{
    seedCounter();
    openProgram();
    scanKeys(weightLabel("00042", 250));
    EXPECT_EQ(cart(), QStringList { "42=250" });
    EXPECT_EQ(shownLines(), QStringList { QStringLiteral("Kaşar|0.250 kg|₺30.00") });
    EXPECT_EQ(page->checkout()->totalLabel()->text(), QStringLiteral("₺30.00"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Kaşar")));
}

// The simulator is held at each "await" until goAhead, so the dialog can be checked on one reading
// before the next arrives. The test needs socat for the pair of pseudo-terminals that joins the
// simulator to the program.
TEST_F(SaleE2eTest, AProductWeighedOnTheScaleSimulatorGoesInOnceTheWeightIsStable)
{
    if (!PtyPair::socatAvailable())
        GTEST_SKIP() << "socat is not installed";
    seedCounter();
    PtyPair pty;
    ASSERT_TRUE(pty.isReady());
    // There are six awaits and five steps. Each step releases one, the last of them sending a zero
    // and then three equal stable frames, and the sixth await holds the script after its final
    // frame.
    ScaleSimProcess sim(QStringLiteral("serial"),
                        QStringLiteral("await\n"
                                       "line ST,GS,+000.000kg\nawait\n"
                                       "line US,GS,+000.250kg\nawait\n"
                                       "line OL,GS,+030.000kg\nawait\n"
                                       "line ST,GS,-000.050kg\nawait\n"
                                       "line ST,GS,+000.000kg\n"
                                       "repeat 3 ST,GS,+000.250kg\nawait\n"),
                        { QStringLiteral("--device"), pty.simulatorPath() });
    openProgram();
    // The program reads from one end of the pair and the simulator writes to the other, so the two
    // paths must not be swapped.
    configureDevices([&](HardwareConfig &c) {
        c.scaleConnection = QStringLiteral("serial");
        c.scaleSerialPort = pty.scalePath();
    });

    tapProduct(QStringLiteral("42"));
    LiveScaleDialog *dialog = overlay<LiveScaleDialog>();
    ASSERT_TRUE(dialog);
    struct Step
    {
        // A label for the failure trace only. The frames themselves are in the simulator's script,
        // so the rows here must stay in the script's order.
        const char *frames;
        const char *weight;
        const char *status;
        QColor colour;
        bool canAdd;
    };
    // A stable zero still counts as waiting for a weight. Overload and a negative reading show
    // their number but ask for an action, and only a stable weight above zero enables the button.
    const Step steps[] = {
        { "zero", "0.000 kg", "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "unstable", "0.250 kg", "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "overload", "30.000 kg", "AŞIRI YÜK! (Ağırlığı azaltın)", AppColors::error, false },
        { "negative",
          "-0.050 kg",
          "SIFIRLAMA GEREKLİ (Kefeyi boşaltın / dara alın)",
          AppColors::error,
          false },
        { "zero, then stable", "0.250 kg", "AĞIRLIK STABİL", AppColors::primary, true },
    };
    // The dialog must be up and waiting before the first frame is released.
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == u"Stabil ağırlık bekleniyor…"; }))
            << dialog->statusText().toStdString();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.frames);
        sim.goAhead();
        // Weight and status are awaited together because neither alone identifies the step: zero
        // and unstable share a status, unstable and stable share 0.250 kg.
        ASSERT_TRUE(waitUntil([&] {
            return dialog->weightText() == QString::fromUtf8(step.weight)
                    && dialog->statusText() == QString::fromUtf8(step.status);
        })) << dialog->weightText().toStdString()
            << " " << dialog->statusText().toStdString();
        EXPECT_EQ(dialog->statusColor(), step.colour);
        EXPECT_EQ(dialog->addButton()->isEnabled(), step.canAdd);
        // Holds for the stable step as well: a stable weight enables the button but adds nothing
        // until it is pressed.
        EXPECT_TRUE(cart().isEmpty());
    }
    press(dialog->addButton());
    EXPECT_EQ(cart(), QStringList { "42=250" });
    EXPECT_EQ(shownLines(), QStringList { QStringLiteral("Kaşar|0.250 kg|₺30.00") });
}

// Follows a percentage from the dialog to the stored row: 10 percent of 150.00 is 15.00, which
// leaves 135.00 to pay.
TEST_F(SaleE2eTest, ADiscountSetInTheCheckoutIsStoredWithTheSale)
{
    seedCounter();
    openProgram();
    scanKeys(weightLabel("00042", 1250));
    press(page->checkout()->discountChip());
    DiscountDialog *dialog = overlay<DiscountDialog>();
    ASSERT_TRUE(dialog);
    press(dialog->percentageModeButton());
    // The preset is found by its text. If no chip carried a 10, nothing would be pressed and the
    // total below would still read 150.00.
    for (QPushButton *preset : dialog->presetChips())
        if (preset->text().contains(u"10"))
            press(preset);
    press(dialog->applyButton());
    EXPECT_EQ(page->checkout()->totalLabel()->text(), QStringLiteral("₺135.00"));
    EXPECT_EQ(page->checkout()->subtotalLabel()->text(), QStringLiteral("₺150.00"));

    // The amount handed over is the discounted total, so the sale goes through with no change to
    // give.
    payCash(QStringLiteral("135"));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u) << takeShown().join(u'|').toStdString();
    // The minor columns hold hundredths as integers: 15.00 is 1500 and 135.00 is 13500. They can
    // be compared exactly, without a tolerance.
    EXPECT_EQ(stored[0]["discount_amount_minor"].get<qint64>(), 1500);
    EXPECT_EQ(stored[0]["total_amount_minor"].get<qint64>(), 13500);
    EXPECT_DOUBLE_EQ(flow->state().discountAmount, 0.0) << "the next cart starts without it";
}

// Traces one cash sale through every place it leaves a mark: the sales row, its item, the
// financial transaction, the print job, the paper and the saved cart.
TEST_F(SaleE2eTest, CashOf200For150IsStoredAndItsReceiptPrintedWithTheSaleInItsQrCode)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    seedCounter();
    openProgram();
    printReceiptsOn(sink.port());
    scanKeys(weightLabel("00042", 1250));
    ASSERT_EQ(page->checkout()->cashButton()->subtitle(), QStringLiteral("₺150.00"));
    // Shows that the cart had been saved before the payment. Without this, the empty saved cart at
    // the end would prove nothing.
    ASSERT_FALSE(CartPersistenceService(prefs).loadCart().cartQuantities.isEmpty());

    payCash(QStringLiteral("200"));
    EXPECT_TRUE(noticeShown(QStringLiteral("Satış kaydedildi (₺150.00)")));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    const QString id = json::text(stored[0], "id");
    EXPECT_EQ(json::text(stored[0], "payment_method"), QStringLiteral("cash"));
    EXPECT_EQ(stored[0]["total_amount_minor"].get<qint64>(), 15000);
    const Rows items = gateway.rawQuery(
            QStringLiteral("SELECT product_id, quantity FROM sale_items WHERE sale_id = ?"),
            { Json(id) });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(json::text(items[0], "product_id"), QStringLiteral("42"));
    // The transaction is tied to the sale by its reference id. The LIKE keeps the row that carries
    // the cash breakdown, should the sale have others.
    const Rows metadata = gateway.rawQuery(
            QStringLiteral("SELECT metadata FROM financial_transactions WHERE reference_id = ? "
                           "AND metadata LIKE '%cash_tendered%'"),
            { Json(id) });
    ASSERT_EQ(metadata.size(), 1u);
    // A key missing from the breakdown reads as 0.0 and fails the comparison. The expected change
    // is 200 received less the 150 due, which is 50.
    const Json breakdown = *json::parse(json::text(metadata[0], "metadata").toUtf8());
    EXPECT_EQ(breakdown.value("cash_tendered", 0.0), 200.0) << json::dump(breakdown);
    EXPECT_EQ(breakdown.value("change", 0.0), 50.0) << json::dump(breakdown);

    // The receipt went through the program's print queue to the printer.
    const Rows jobs = gateway.rawQuery(QStringLiteral("SELECT kind, state FROM print_jobs"));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(json::text(jobs[0], "kind"), QStringLiteral("receipt"));
    const QByteArray bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    // Must come before printE2eScan, which is asked for the codes of the picture by the name given
    // here.
    const QString transcript = printE2ePicture(bytes, QStringLiteral("sale_e2e_cash_receipt"), 58);
    EXPECT_TRUE(transcript.contains(QStringLiteral("150.00 TL"))) << transcript.toStdString();
    // The QR code's text starts with the word "sale", the stored id and the total, separated by
    // bars. Comparing the id with the database row ties the paper to this very sale.
    EXPECT_TRUE(printE2eScan(QStringLiteral("sale_e2e_cash_receipt"))
                        .startsWith(QStringLiteral("sale|%1|150.0\n").arg(id)))
            << printE2eScan(QStringLiteral("sale_e2e_cash_receipt")).toStdString();

    // After a completed sale the flow, the cart, the panel's lines and the saved copy must all be
    // empty. A saved copy left behind would bring back a cart that was already paid for.
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_TRUE(shownLines().isEmpty());
    EXPECT_TRUE(CartPersistenceService(prefs).loadCart().cartQuantities.isEmpty());
}

// Two sales on one printer, first with the drawer switch off and then on. The second is a mixed
// sale, whose cash part must open the drawer too.
TEST_F(SaleE2eTest, TheReceiptPrintersDrawerSwitchDecidesTheDrawerAlsoForTheCashOfAMixedSale)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    seedCounter();
    openProgram();
    printReceiptsOn(sink.port());
    // The receipt printer as the device screen saves it, its drawer switch as given.
    const auto savePrinter = [&](bool drawer) {
        // Both calls save under the same id with the same address, so the drawer switch is the
        // only difference between the two receipts.
        HardwareDevice printer;
        printer.id = QStringLiteral("kasa-yazici");
        printer.name = QStringLiteral("Kasa Yazıcısı");
        printer.configuration = { { "host", "127.0.0.1" },
                                  { "port", int(sink.port()) },
                                  { "paperWidth", 58 },
                                  { "autoCut", true },
                                  { "openDrawer", drawer } };
        // The save is awaited so that the next sale does not start before the device has been
        // stored.
        awaitTask(box->read(hardwareDevicesProvider)->save(printer));
    };
    // The length is given because the third byte is zero: built from the bare literal, the array
    // would end after two bytes and match less than the whole command.
    const QByteArray pulse("\x1b\x70\x00\x19\xfa", 5);

    savePrinter(false);
    scanKeys(weightLabel("00042", 1250));
    payCash(QStringLiteral("150"));
    ASSERT_EQ(sales().size(), 1u);
    // Taking this job off the sink also makes the next nextJob return the second sale's receipt.
    QByteArray bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(pulse)) << "the switch is off";

    savePrinter(true);
    scanKeys(QStringLiteral("C-100"));
    // The customer has to be chosen before the split, because the credit part needs an account to
    // go to.
    ASSERT_TRUE(noticeShown(QStringLiteral("Ayşe Yılmaz cari müşteri olarak seçildi.")));
    scanKeys(weightLabel("00042", 1250));
    press(page->checkout()->mixButton());
    ASSERT_TRUE(page->checkout()->splitBox()->isVisible());
    // 100 in cash and 50 on credit add up to the 150.00 due.
    QTest::keyClicks(page->checkout()->cashField(), QStringLiteral("100"));
    QTest::keyClicks(page->checkout()->creditField(), QStringLiteral("50"));
    // Lets the section react to the typed amounts. press fails on a button that is still disabled.
    processEvents();
    press(page->checkout()->karmaConfirmButton());
    waitForCompletion();
    ASSERT_EQ(sales().size(), 2u) << takeShown().join(u'|').toStdString();
    bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.contains(pulse)) << "the cash part of a mixed sale, the switch on";
}

// The shop's receipt printer set up in the device editor, 80 mm wide, sent Turkish letters in
// code page 857; then a cash, a card and a credit sale of a product whose name is wider than the
// receipt's name column, each receipt read back as the printer prints it.
TEST_F(SaleE2eTest, ReceiptsNameTheShopAndTheWholeProductAndCarryTheApprovalAndTheRealDebt)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    seedCounter();
    // Too long for one line of the name column, and it ends in the Turkish letters that depend on
    // the printer's code page. The receipt has to break it after "Kaşar".
    const QString name = QStringLiteral("Ezine Tam Yağlı Kaşar Peyniri ğüşıöç");
    // Renamed before the program opens, so the catalogue loads the long name from the start.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET name = ? WHERE id = '42'"), { Json(name) });
    openProgram();
    printReceiptsOn(sink.port());
    gateway.rawUpdate(QStringLiteral("UPDATE settings SET business_name = 'Yılmaz Şarküteri'"));
    // The shop's name was written straight to the table behind the program's back, so the settings
    // must be dropped and read again.
    box->invalidate(settingsNotifierProvider);

    auto *editor = new DeviceEditor(*box, std::nullopt, true);
    editor->resize(760, 860);
    editor->show();
    editor->chooseType(HardwareDeviceType::receiptPrinter);
    editor->continueStep();
    editor->selectConnection(HardwareConnectionType::tcp);
    editor->continueStep();
    editor->setFieldText(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    editor->setFieldText(QStringLiteral("port"), QString::number(sink.port()));
    processEvents();
    press(editor->findChild<QPushButton *>(QStringLiteral("segment:80 mm")));
    auto *codePage = editor->findChild<QComboBox *>(QStringLiteral("choice:turkishMode"));
    ASSERT_TRUE(codePage);
    // A new printer starts on "universal". One key down must reach cp857, and the ASSERT stops the
    // test if the list's order changes, because the receipts below are read for that code page.
    EXPECT_EQ(codePage->currentData().toString(), QStringLiteral("universal"));
    codePage->setFocus();
    QTest::keyClick(codePage, Qt::Key_Down);
    ASSERT_EQ(codePage->currentData().toString(), QStringLiteral("cp857"));
    // Awaited before the editor is deleted, as the save is still the editor's own work until then.
    awaitTask(editor->saveDevice());
    delete editor;
    // Saved with the printer: its editor opens on the choice again.
    // The one saved here; the workstation's automatic receipt printer is listed too.
    std::optional<HardwareDevice> saved;
    // The default host keeps a device without that setting from matching, so the automatic printer
    // listed beside this one is passed over.
    for (const HardwareDevice &d : awaitTask(box->read(hardwareDevicesProvider)->loaded()))
        if (d.configuration.value("host", std::string()) == "127.0.0.1")
            saved = d;
    ASSERT_TRUE(saved);
    // A second editor built from the stored device shows that the code page came back from storage
    // and not from the first editor's own widgets.
    editor = new DeviceEditor(*box, saved, true);
    editor->show();
    processEvents();
    codePage = editor->findChild<QComboBox *>(QStringLiteral("choice:turkishMode"));
    ASSERT_TRUE(codePage);
    EXPECT_EQ(codePage->currentData().toString(), QStringLiteral("cp857"));
    delete editor;

    // What every receipt of the shop shows.
    const auto read = [&](const QString &picture) {
        // Takes exactly one job, so it must be called once after each sale and before the next
        // one. A skipped call would make the following check read an older receipt.
        const QByteArray bytes = sink.nextJob();
        const QString transcript = printE2ePicture(bytes, picture, 80);
        EXPECT_TRUE(transcript.contains(QStringLiteral("[CODETABLE 13 cp857]"))) << transcript.toStdString();
        EXPECT_TRUE(transcript.contains(QStringLiteral("|Yılmaz Şarküteri\n"))) << transcript.toStdString();
        // The name is cut between words and goes on in a second line. With the check for "..."
        // below, this shows that it was wrapped and not shortened.
        EXPECT_TRUE(transcript.contains(QStringLiteral("L|Ezine Tam Yağlı Kaşar  "))) << transcript.toStdString();
        EXPECT_TRUE(transcript.contains(QStringLiteral("L|Peyniri ğüşıöç\n"))) << transcript.toStdString();
        EXPECT_FALSE(transcript.contains(QStringLiteral("..."))) << transcript.toStdString();
        return transcript;
    };

    scanKeys(weightLabel("00042", 1250));
    payCash(QStringLiteral("150"));
    ASSERT_EQ(sales().size(), 1u) << takeShown().join(u'|').toStdString();
    const QString cash = read(QStringLiteral("sale_e2e_receipt_cash_80mm"));
    // Cash has no terminal behind it, so no approval code may appear. This is the counterpart of
    // the card receipt's check.
    EXPECT_FALSE(cash.contains(QStringLiteral("Onay Kodu"))) << cash.toStdString();

    // Started only now, since the cash sale does not need it. The reply's code A1B2C3 is what the
    // receipt must repeat.
    startTerminal(terminalSaleReplies({ "Approved" }));
    scanKeys(weightLabel("00042", 1250));
    press(page->checkout()->cardButton());
    waitForCompletion();
    ASSERT_EQ(sales().size(), 2u) << takeShown().join(u'|').toStdString();
    const QString card = read(QStringLiteral("sale_e2e_receipt_card_80mm"));
    EXPECT_TRUE(card.contains(QStringLiteral("Odenen (Kart):"))) << card.toStdString();
    // The pattern allows any run of spaces before the code, because the padding depends on the
    // paper's width.
    EXPECT_TRUE(card.contains(QRegularExpression(QStringLiteral("\\|  Onay Kodu: +A1B2C3\n"))))
            << card.toStdString();

    scanKeys(QStringLiteral("C-100"));
    ASSERT_TRUE(noticeShown(QStringLiteral("Ayşe Yılmaz cari müşteri olarak seçildi.")));
    scanKeys(weightLabel("00042", 1250));
    press(page->checkout()->creditButton());
    waitForCompletion();
    ASSERT_EQ(sales().size(), 3u) << takeShown().join(u'|').toStdString();
    const QString credit = read(QStringLiteral("sale_e2e_receipt_credit_80mm"));
    // The header's debt is the account's after this sale, as the balance stored says.
    const Rows account
            = gateway.rawQuery(QStringLiteral("SELECT balance FROM customers WHERE id = 'C-100'"));
    // The account's balance is negative when the customer owes, so the sign is turned to get the
    // debt as the receipt prints it.
    const double owed = -account.at(0)["balance"].get<double>();
    // A lower bound, because the header shows the whole debt of the account and not just this
    // sale's 150.00. The exact figure is taken from the database for the pattern below.
    EXPECT_GE(owed, 150.0);
    EXPECT_TRUE(credit.contains(QRegularExpression(
            QStringLiteral("Mus\\.: Ayşe Yılmaz +Borc : +%1\n").arg(owed, 0, 'f', 2))))
            << credit.toStdString();
    EXPECT_TRUE(credit.contains(QRegularExpression(QStringLiteral("Kalan Borc: +150\\.00 TL\n"))))
            << credit.toStdString();
}

// Goes from the counter to the history and on to the detail, then back the same way, checking the
// route as well as the visible page at each stop.
TEST_F(SaleE2eTest, TheSalesHistoryAndTheSaleDetailGoBackWithTheirBackArrow)
{
    seedCounter();
    openProgram();
    scanKeys(weightLabel("00042", 1250));
    payCash(QStringLiteral("150"));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    const QString id = json::text(stored[0], "id");
    const auto router = box->read(routerProvider);
    // The page's type is deduced from the pointer passed in, so the same wait serves both the
    // history and the detail.
    const auto shown = [&]<class Page>(Page *&found) {
        return waitUntil([&] {
            // Cleared on each try, so a pointer from an earlier call cannot pass for a page that
            // is shown now.
            found = nullptr;
            for (Page *p : app->findChildren<Page *>())
                if (p->isVisible())
                    found = p;
            return found != nullptr;
        });
    };

    press(page->catalogPanel()->historyButton());
    SalesHistoryPage *history = nullptr;
    ASSERT_TRUE(shown(history));
    QWidget *card = nullptr;
    // The list may still be loading when the page appears, so the card is looked for again until
    // it is there and visible.
    ASSERT_TRUE(waitUntil([&] {
        card = history->findChild<QWidget *>(QStringLiteral("sale:") + id);
        return card && card->isVisible();
    }));
    QTest::mouseClick(card, Qt::LeftButton);
    SaleDetailsPage *detail = nullptr;
    ASSERT_TRUE(shown(detail));
    EXPECT_EQ(router->current().state.path, AppRoutes::saleDetail(id));

    press(detail->findChild<QToolButton *>(QStringLiteral("back")));
    EXPECT_TRUE(waitUntil([&] { return router->current().state.path == AppRoutes::salesHistory(); }));
    // Looks the history up afresh after the way back instead of relying on the earlier pointer.
    ASSERT_TRUE(shown(history));
    press(history->findChild<QToolButton *>(QStringLiteral("back")));
    EXPECT_TRUE(waitUntil([&] { return router->current().state.path == AppRoutes::sales; }));
    // `page` is still the one found by openProgram, so it is the original counter that has to
    // reappear, not a new one.
    EXPECT_TRUE(waitUntil([&] { return page->isVisible(); }));
}

// A refusal by the bank must cost the cashier nothing: the cart, its key and the screen are ready
// for another payment method.
TEST_F(SaleE2eTest, ACardTheTerminalDeclinesLeavesTheCartAsItWas)
{
    seedCounter();
    openProgram();
    startTerminal(terminalSaleReplies({ "Declined" }));
    scanKeys(weightLabel("00042", 1250));
    // Kept to compare after the decline: the same cart must go on under the same key.
    const QString key = flow->state().idempotencyKey;
    takeShown();

    press(page->checkout()->cardButton());
    waitForCompletion();
    // The text after the code is the simulator's own errorMessage, so the cashier reads the
    // terminal's reason.
    EXPECT_TRUE(noticeShown(
            QStringLiteral("Kart satışı tamamlanmadı: POS_NOT_APPROVED: Yetersiz bakiye")));
    EXPECT_EQ(terminalRequests("sale"), 1);
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(cart(), QStringList { "42=1250" });
    EXPECT_EQ(flow->state().idempotencyKey, key);
    // The attempt stays on record as "unreconciled" and is not deleted. An approved charge whose
    // sale could not be stored ends in the same state.
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_FALSE(page->inputBlocker()->isVisible());
}

// The risky gap is between the terminal's approval and the stored sale. The retry must close it
// from the recorded attempt, without asking the terminal again.
TEST_F(SaleE2eTest, AnApprovedCardWhoseRecordingFailedIsRecordedOnceOnRetryWithoutASecondCharge)
{
    seedCounter();
    openProgram();
    // A second charge would be declined, so a retry that reached the terminal would record nothing.
    startTerminal(terminalSaleReplies({ "Approved", "Declined" }));
    scanKeys(weightLabel("00042", 1250));
    const QString key = flow->state().idempotencyKey;
    // The trigger makes each insert into sales fail while other tables still accept writes, so the
    // approval is received and kept but the sale is not.
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_sale BEFORE INSERT ON sales "
                                   "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));

    press(page->checkout()->cardButton());
    waitForCompletion();
    // No sale, a known charge and an untouched cart: the three things the retry needs to find.
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_EQ(flow->state().status, SalesFlowStatus::failed);
    EXPECT_EQ(cart(), QStringList { "42=1250" });
    takeShown();

    gateway.execute(QStringLiteral("DROP TRIGGER refuse_sale"));
    press(page->checkout()->cardButton());
    waitForCompletion();
    EXPECT_TRUE(noticeShown(QStringLiteral("Satış kaydedildi (₺150.00)")));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    // The key taken before the first press shows that the retry finished the same sale instead of
    // starting another.
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    EXPECT_EQ(json::text(stored[0], "payment_method"), QStringLiteral("card"));
    EXPECT_EQ(terminalRequests("sale"), 1) << "no second charge";
    // A single entry in the list means the first attempt itself moved from "unreconciled" to
    // "committed". A second attempt would have added a second one.
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(cart().isEmpty());
}

// While the terminal waits for the card, the cart is what is being charged: every way of
// changing it is refused with its reason (or, for a tap, eaten by the screen), and the sale is
// recorded for exactly that cart.
TEST_F(SaleE2eTest, WhileTheTerminalWaitsNothingChangesTheCartItIsCharging)
{
    seedCounter();
    openProgram();
    Json script = terminalSaleReplies({ "Approved" });
    // Real waiting time in the simulator, within which the cases below have to run. The check
    // after the loop fails the test if the sale ended before them.
    script["sale"][0]["delayMs"] = 5000; // the customer is slow with the card
    startTerminal(script);
    scanKeys(weightLabel("00042", 1250));
    const QStringList charged = cart();
    ASSERT_EQ(charged, QStringList { "42=1250" });
    takeShown();

    press(page->checkout()->cardButton());
    // The cart must be tried while the charge is truly under way, so the test waits until the
    // simulator has read the request.
    ASSERT_TRUE(waitUntil([&] { return terminalRequests("sale") == 1; }));
    EXPECT_EQ(flow->state().status, SalesFlowStatus::processing);
    EXPECT_TRUE(page->inputBlocker()->isVisible());

    const ProductEntity cheese = product(QStringLiteral("42"));
    const ProductEntity bread = product(QStringLiteral("77"));
    const QString busy = QStringLiteral("Satış tamamlanırken sepete ürün eklenemez.");
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString notice; // empty: nothing is said, the touch never reaches the screen
    };
    // The cases come by three routes. Scans go through the scanner, taps go through the window and
    // meet the input blocker, and the cartActions calls pass the blocker by, so they show that the
    // cart refuses a change by itself.
    const Case cases[] = {
        { "scanned product", [&] { scanKeys(kMilk); }, busy },
        { "scanned customer", [&] { scanKeys(QStringLiteral("C-100")); },
          QStringLiteral("Satış tamamlanırken müşteri değiştirilemez.") },
        { "tapped product", [&] { tapProduct(QStringLiteral("77")); }, QString() },
        { "clear button",
          [&] {
              // Clicked by its place in the window and not with press, which would hand the click
              // straight to the button and skip the blocker lying over it.
              QPushButton *clear = page->cartPanel()->clearButton();
              QTest::mouseClick(program->windowHandle(), Qt::LeftButton, {},
                                clear->mapTo(program.get(), clear->rect().center()));
              processEvents();
          },
          QString() },
        { "one more", [&] { page->cartActions().increment(bread); }, busy },
        { "one less", [&] { page->cartActions().decrement(cheese); }, busy },
        { "line removed", [&] { page->cartActions().remove(cheese); }, busy },
        { "quantity typed", [&] { page->cartActions().setQuantity(cheese, 2000); }, busy },
        { "cart cleared", [&] { page->cartActions().clearCart(); }, busy },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        // Silence is checked in two ways: no notice, and no question opening within 200 ms, which
        // is how the clear button would otherwise answer.
        if (c.notice.isEmpty()) {
            processEvents();
            EXPECT_TRUE(takeShown().isEmpty());
            EXPECT_FALSE(overlay<ConfirmDialog>(200)) << "the clear button's question opened";
        } else {
            EXPECT_TRUE(noticeShown(c.notice));
        }
        // Checked after each case, so a change is reported under the name of the action that made
        // it.
        EXPECT_EQ(cart(), charged);
        EXPECT_FALSE(flow->state().selectedCustomer);
    }
    ASSERT_TRUE(page->completion()->isRunning()) << "the terminal was still waiting";

    waitForCompletion();
    EXPECT_TRUE(noticeShown(QStringLiteral("Satış kaydedildi (₺150.00)")));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(stored[0]["total_amount"].get<double>(), 150);
    // Only the cheese may be in the sale; the milk scanned and the bread tapped in the meantime
    // must not have slipped in.
    const Rows lines = gateway.rawQuery(QStringLiteral("SELECT product_id FROM sale_items"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["product_id"], "42");
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_FALSE(page->inputBlocker()->isVisible());
}

// The terminal answered nothing it could decide on: the next press asks the cashier, who reads
// the terminal's display, before any card is charged again.
TEST_F(SaleE2eTest, AnUndecidedCardIsAskedAboutOnTheRetryAndNeverChargedTwice)
{
    seedCounter();
    openProgram();
    Json script = terminalSaleReplies({ "Approved" });
    // Put in front, so the first charge gets "Pending" and a second would be approved. A wrongly
    // repeated charge would thus still end in a stored sale, and only the count of requests can
    // reveal it.
    script["sale"].insert(script["sale"].begin(),
                          Json::parse(R"({"reply":{"decision":"Pending","authorizationCode":null,)"
                                      R"("errorCode":null,"errorMessage":null}})"));
    startTerminal(script);
    scanKeys(weightLabel("00042", 1250));
    const QString key = flow->state().idempotencyKey;
    takeShown();

    press(page->checkout()->cardButton());
    waitForCompletion();
    EXPECT_TRUE(noticeShown(QStringLiteral(
            "Kart satışı tamamlanmadı: POS_NOT_APPROVED: POS işlemi onaylanmadı (unknown).")));
    // Unlike a decline, which ends as "unreconciled", an undecided attempt stays "pending", and
    // that is what brings up the question on the next press.
    EXPECT_EQ(intents(), QStringList { QStringLiteral("pending") });

    // Closed without an answer: nothing is charged and the question comes again.
    press(page->checkout()->cardButton());
    ConfirmDialog *question = overlay<ConfirmDialog>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->objectName(), QStringLiteral("cardChargeQuestion"));
    // Escape is neither of the two answers. It must not count as "not charged", which would open
    // the way to another charge.
    QTest::keyClick(question, Qt::Key_Escape);
    waitForCompletion();
    EXPECT_TRUE(noticeShown(QStringLiteral("Kart satışı tamamlanmadı: POS_RESULT_UNKNOWN: ")));
    // Still the one request from the first press: the question comes before the terminal, not
    // after it.
    EXPECT_EQ(terminalRequests("sale"), 1);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("pending") });

    press(page->checkout()->cardButton());
    question = overlay<ConfirmDialog>();
    ASSERT_TRUE(question);
    const auto *message = question->findChild<QLabel *>(QStringLiteral("confirmMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains(QStringLiteral("₺150.00 karttan çekildi mi?")))
            << message->text().toStdString();
    // The two buttons are answers about the card, not about the dialog: cancel says it was not
    // charged, confirm says it was.
    EXPECT_EQ(question->cancelButton()->text(), QStringLiteral("Çekilmedi"));
    EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("Çekildi"));
    // The cashier's word stands in for the missing approval, and the sale is recorded from the
    // attempt already made.
    press(question->confirmButton());
    waitForCompletion();
    EXPECT_TRUE(noticeShown(QStringLiteral("Satış kaydedildi (₺150.00)")));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    EXPECT_EQ(terminalRequests("sale"), 1) << "no second charge";
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(cart().isEmpty());
}

// Of the 150.00 due, 100 is paid in cash and 50 goes on the account, so the balance must move by
// the 50 alone.
TEST_F(SaleE2eTest, AMixedSaleWithACustomerPutsTheCreditPartOnTheirAccount)
{
    seedCounter();
    openProgram();
    scanKeys(QStringLiteral("C-100"));
    ASSERT_TRUE(noticeShown(QStringLiteral("Ayşe Yılmaz cari müşteri olarak seçildi.")));
    scanKeys(weightLabel("00042", 1250));

    press(page->checkout()->mixButton());
    ASSERT_TRUE(page->checkout()->splitBox()->isVisible());
    QTest::keyClicks(page->checkout()->cashField(), QStringLiteral("100"));
    QTest::keyClicks(page->checkout()->creditField(), QStringLiteral("50"));
    processEvents();
    press(page->checkout()->karmaConfirmButton());
    waitForCompletion();

    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u) << takeShown().join(u'|').toStdString();
    // A mixed payment is one sale of the full 15000 minor units under its own method name, not one
    // sale per part.
    EXPECT_EQ(json::text(stored[0], "payment_method"), QStringLiteral("karma"));
    EXPECT_EQ(json::text(stored[0], "customer_id"), QStringLiteral("C-100"));
    EXPECT_EQ(stored[0]["total_amount_minor"].get<qint64>(), 15000);
    const Rows account
            = gateway.rawQuery(QStringLiteral("SELECT balance FROM customers WHERE id = 'C-100'"));
    EXPECT_DOUBLE_EQ(account.at(0)["balance"].get<double>(), -50.0) << "owes the credit part";
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_FALSE(flow->state().selectedCustomer) << "the next cart is for nobody yet";
}

// The cart is filled before the lock, because under it nothing could be added. The window is then
// closed and opened again to start a locked run.
TEST_F(SaleE2eTest, UnderTheCutOffLockEveryCartActionIsRefusedWithItsName)
{
    seedCounter();
    openProgram();
    scanKeys(kMilk);
    scanKeys(weightLabel("00042", 250));
    const QStringList before = cart();
    ASSERT_EQ(before, (QStringList { kMilk + "=1", "42=250" }));
    // A cut-off left unfinished locks the next run from its start; the cart comes back with it.
    page = nullptr;
    // The window owns the page, so `page` is cleared first. The preferences belong to the fixture
    // and outlive the window, which is how the cart comes back.
    program.reset();
    installLock(R"({"phase":"locked"})");
    openProgram();
    ASSERT_EQ(cart(), before);
    takeShown();

    const ProductEntity milk = product(kMilk);
    struct Case
    {
        // The name the notice must use for the action. It also labels the failure trace.
        const char *action;
        std::function<void()> run;
    };
    // Two ways of adding, a tap and the plus on a line, share one name, while a scan has its own.
    // The code 12345 appears twice for that reason, once scanned and once tapped.
    const Case cases[] = {
        { "Barkodla ürün ekleme",
          [&] {
              scanKeys(QStringLiteral("12345"));
          } },
        { "Ürün ekleme",
          [&] {
              tapProduct(QStringLiteral("12345"));
          } },
        { "Ürün ekleme",
          [&] {
              page->cartActions().increment(milk);
          } },
        { "Ürün azaltma",
          [&] {
              page->cartActions().decrement(milk);
          } },
        { "Ürün silme",
          [&] {
              page->cartActions().remove(milk);
          } },
        { "Miktar güncelleme",
          [&] {
              page->cartActions().setQuantity(milk, 5);
          } },
        { "Sepeti temizleme",
          [&] {
              page->cartActions().clearCart();
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        c.run();
        ASSERT_TRUE(waitUntil([&] { return host()->shown().has_value(); }));
        EXPECT_EQ(host()->shown()->backgroundColor, AppColors::error);
        // The whole list is compared, so a second notice for the same action would fail as well.
        EXPECT_EQ(takeShown(),
                  QStringList { QStringLiteral("Sistem Bakım Modunda: ")
                                + QString::fromUtf8(c.action)
                                + QStringLiteral(" geçici olarak durduruldu.") });
        EXPECT_EQ(cart(), before);
    }
    // Paying is off too, so nothing is recorded while the lock holds ("POS YOK" still leads to
    // the device settings).
    EXPECT_TRUE(page->checkout()->paymentsDisabled());
    // The card button is left out on purpose, since it may stay enabled to lead to the device
    // settings.
    for (CheckoutPayButton *pay : { page->checkout()->cashButton(),
                                    page->checkout()->creditButton(),
                                    page->checkout()->mixButton() })
        EXPECT_FALSE(pay->isEnabled());
    installLock(nullptr);
}

// Sets the flow to processing by hand, so the refusals can be checked without a terminal or a
// running payment.
TEST_F(SaleE2eTest, ScansWhileASaleIsCompletingAreRefusedInPlainWords)
{
    seedCounter();
    openProgram();
    scanKeys(kMilk);
    takeShown();
    flow->setSubmitting(true);
    ASSERT_EQ(flow->state().status, SalesFlowStatus::processing);
    const struct
    {
        QString code;
        const char *notice;
    } cases[] = {
        { kMilk, "Satış tamamlanırken sepete ürün eklenemez." },
        { weightLabel("00042", 250), "Satış tamamlanırken sepete ürün eklenemez." },
        { QStringLiteral("C-100"), "Satış tamamlanırken müşteri değiştirilemez." },
    };
    // The milk is already in the cart once, so a scan that got through would show as "=2" and the
    // weight label as a second line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        scanKeys(c.code);
        ASSERT_TRUE(waitUntil([&] { return host()->shown().has_value(); }));
        EXPECT_EQ(host()->shown()->backgroundColor, AppColors::error);
        EXPECT_EQ(takeShown(), QStringList { QString::fromUtf8(c.notice) });
        EXPECT_EQ(cart(), QStringList { kMilk + "=1" });
        EXPECT_FALSE(flow->state().selectedCustomer);
    }
    // Ends the pretended payment, so the flow is not torn down in the middle of a sale.
    flow->setSubmitting(false);
}

// The cart is built by a separate process, because the test has to kill it outright and then carry
// on as the next run.
TEST_F(SaleE2eTest, AProgramKilledMidCartOpensWithTheCartBack)
{
    seedCounter();
    // The driver and the program opened below share this file and the database, and nothing else
    // passes between them.
    const QString store = m_dir.filePath(QStringLiteral("shared_preferences.json"));
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(KORVANE_SALE_CART_DRIVER_PATH),
                 { m_dir.filePath(QStringLiteral("korvane_pos.db")),
                   store,
                   kMilk + "=2",
                   QStringLiteral("42=250") });
    ASSERT_TRUE(driver.waitForStarted(10'000));
    // canReadLine is true only for a complete line, so a partly written word is not read. Each try
    // waits up to 100 ms for more output.
    ASSERT_TRUE(waitUntil([&] { return driver.canReadLine() || driver.waitForReadyRead(100); },
                          30'000));
    // The driver reports when its cart is in place. Killed before that, it could have nothing to
    // restore. SIGKILL cannot be caught, so no closing code runs and what comes back must already
    // have been on disk.
    ASSERT_EQ(driver.readLine().trimmed(), "ready");
    ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10'000));
    // CrashExit confirms that the signal ended the driver. A normal exit would have given it the
    // chance to save on the way out.
    EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit);

    // Replaced before openProgram, which hands `prefs` to the program. The fixture's default lives
    // in memory and knows nothing of the driver's cart.
    prefs = std::make_shared<JsonFilePreferences>(store);
    openProgram();
    EXPECT_EQ(cart(), (QStringList { kMilk + "=2", "42=250" }));
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    // Looked for by content and not by position, as the order of the restored lines is not what
    // matters here.
    EXPECT_TRUE(lines.filter(QStringLiteral("Kaşar|0.250 kg|₺30.00")).size() == 1)
            << lines.join(u',').toStdString();
    EXPECT_GT(page->checkout()->inputs().total, 0.0);
}

} // namespace
} // namespace korvane::test
