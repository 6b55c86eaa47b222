/*
 * Checks the collection screen from the typed amount to the ledger row, the receipt job and the
 * card journal, along with the refusals and failures on the way. Page tests mostly start from a
 * customer owing 100, act on the widgets, wait for a notice or a database state and then compare
 * what was stored. Submitting runs asynchronously, so results are read after such a wait. Tests
 * that swap the terminal or a provider sign in again before opening the page, and the last suite
 * lets the router's own view build the screens.
 */
#include "presentation/pages/collections/collection_fixture.h"

#include "config/theme/app_colors.h"
#include "presentation/app_pages.h"
#include "presentation/router_view.h"
#include "presentation/widgets/korvane_switch.h"
#include "support/coro_test_support.h"
#include "support/widget_screenshot.h"

#include <coroutine>
#include <utility>

namespace korvane::test {
namespace {

const QString kSaleDay = QStringLiteral("2026-05-01T10:00:00.000");

// Adds the usual starting point. A debt is a negative balance here, so owing 100 is stored as −100
// and collecting 25 leaves −75.
class CollectionPageTest : public CollectionTest
{
protected:
    // A customer who owes 100.
    CollectionPage *owingCustomer(QSize size = QSize(1366, 768))
    {
        addPerson("c1", "şule işık", "05321234567");
        debt(QStringLiteral("d"), QStringLiteral("c1"), 100, kSaleDay);
        return openCollection(QStringLiteral("c1"), size);
    }

    QString previewLine(QWidget *page) { return textOf(page, QStringLiteral("previewLine")); }
};

TEST_F(CollectionPageTest, PreviewLinesAndLooksFollowTheBalanceAfter)
{
    // `positive` is the look of the whole card and `lineGreen` that of its text line; they are
    // kept apart because they can differ near zero.
    struct Case
    {
        double balance;
        double amount;
        const char *line;
        bool positive;
        bool lineGreen;
    };
    // The edge of a closed balance lies between half a kuruş and one: 99.995 against 100 closes
    // it, while 99.99 still leaves a debt of ₺0.01.
    const Case cases[] = {
        { -100, 100, "₺0.00 (Bakiye Kapanır)", true, true },
        { -100, 150, "₺50.00 Fazla Ödeme (Alacak)", true, true },
        { -100, 40, "₺60.00 Borç Kalır", false, false },
        // −0.005 closes the balance in green while the card keeps its warning look.
        { -100, 99.995, "₺0.00 (Bakiye Kapanır)", false, true },
        { 0, 25, "₺25.00 Fazla Ödeme (Alacak)", true, true },
        { -100, 99.99, "₺0.01 Borç Kalır", false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        // look() takes the balance after the collection, so the case is summed first: −100 + 40
        // gives −60, shown as ₺60.00 still owed.
        const auto look = BalancePreviewCard::look(c.balance + c.amount);
        EXPECT_EQ(look.line, QString::fromUtf8(c.line));
        EXPECT_EQ(look.positive, c.positive);
        EXPECT_EQ(look.lineGreen, c.lineGreen);
    }
}

TEST_F(CollectionPageTest, TheFormShowsTheDebtAndPreviewsTheTypedAmount)
{
    auto *page = owingCustomer();
    EXPECT_TRUE(page->isCard());
    EXPECT_EQ(textOf(page, QStringLiteral("subtitle")), QStringLiteral("ŞULE İŞIK"));
    EXPECT_EQ(textOf(page, QStringLiteral("badge")), QStringLiteral("Ş"));
    EXPECT_EQ(textOf(page, QStringLiteral("balanceLabel")), QStringLiteral("Toplam Borç"));
    EXPECT_EQ(textOf(page, QStringLiteral("balanceAmount")), QStringLiteral("₺100.00"));
    EXPECT_TRUE(child(page, QStringLiteral("customerSummary"))->property("debt").toBool());
    auto *chip = child<QPushButton>(page, QStringLiteral("takeAll"));
    EXPECT_EQ(chip->text(), QStringLiteral("Tamamını Al: ₺100.00"));
    // Nothing is typed yet, so there is no balance to preview.
    EXPECT_FALSE(child(page, QStringLiteral("balancePreview"))->isVisible());

    // The chip shows the debt with a decimal point, but fills the field in the form a cashier
    // types, with a comma. The whole debt of 100 brings the preview to zero.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(page, QStringLiteral("amount"))->text(), QStringLiteral("100,00"));
    EXPECT_EQ(previewLine(page), QStringLiteral("₺0.00 (Bakiye Kapanır)"));

    // The point parts thousands; a third kuruş digit makes no amount to preview.
    typeAmount(page, QStringLiteral("1.500"));
    // Read as 1500, not 1.5: −100 + 1500 leaves a credit of 1400.
    EXPECT_EQ(previewLine(page), QStringLiteral("₺1400.00 Fazla Ödeme (Alacak)"));
    typeAmount(page, QStringLiteral("99,995"));
    // The card is hidden rather than left showing the line of the previous amount.
    EXPECT_FALSE(child(page, QStringLiteral("balancePreview"))->isVisible());

    typeAmount(page, QStringLiteral("40"));
    EXPECT_EQ(previewLine(page), QStringLiteral("₺60.00 Borç Kalır"));
    // Letters never reach the field.
    typeAmount(page, QStringLiteral("1a5-0"));
    // The letter and the minus sign are dropped while the digits around them stay, so "1a5-0"
    // becomes 150 and the preview a credit of 50.
    EXPECT_EQ(child<QLineEdit>(page, QStringLiteral("amount"))->text(), QStringLiteral("150"));
    EXPECT_EQ(previewLine(page), QStringLiteral("₺50.00 Fazla Ödeme (Alacak)"));
    // No receipt printer is routed: the warning stands under the switch.
    EXPECT_EQ(textOf(page, QStringLiteral("printerLine")),
              QStringLiteral("Aktif yazıcı bulunamadı! Ayarlamak için dokunun."));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("collection_1366x768"));
    // The card layout begins above a width of 800: at 801 the form is still a card, at 800 it is
    // not.
    window->resize(801, 900);
    processEvents();
    EXPECT_TRUE(page->isCard());
    grabToPng(window.get(), QSize(801, 900), QStringLiteral("collection_801x900"));
    window->resize(800, 900);
    processEvents();
    EXPECT_FALSE(page->isCard());
    grabToPng(window.get(), QSize(800, 900), QStringLiteral("collection_800x900"));
}

// Covers the screen without a debt, and then without a customer.
TEST_F(CollectionPageTest, ACustomerInCreditAndAnUnknownOne)
{
    // No debt is stored, so the balance is zero. Zero is labelled as credit and there is nothing
    // to offer on the take-all chip.
    addPerson("c2", "Veli");
    auto *page = openCollection(QStringLiteral("c2"));
    EXPECT_EQ(textOf(page, QStringLiteral("balanceLabel")), QStringLiteral("Alacak"));
    EXPECT_FALSE(child(page, QStringLiteral("takeAll"))->isVisible());
    // Without a phone number the widget is not made at all, so the lookup gives null instead of an
    // empty label.
    EXPECT_EQ(child(page, QStringLiteral("phone")), nullptr);

    // An id that matches no customer ends in a status text.
    auto *missing = openCollection(QStringLiteral("nobody"));
    EXPECT_EQ(textOf(missing, QStringLiteral("statusText")), QStringLiteral("Müşteri bulunamadı."));
}

TEST_F(CollectionPageTest, RefusedAmountsRecordNothingAndKeepTheInput)
{
    // One typed text and the refusal expected for it.
    struct Case
    {
        const char *text;
        const char *message; // empty: accepted
    };
    // The cases separate an empty field, a zero, a third decimal, a misplaced point and a lone
    // comma, each with its own message. "1.234,56" passes because the point parts a group of three
    // digits, while "0.01" has two digits after it.
    const Case cases[] = {
        { "", "Tutar giriniz" },
        { "   ", "Tutar giriniz" },
        { "0", "Geçerli bir pozitif tutar giriniz" },
        { "0,00", "Geçerli bir pozitif tutar giriniz" },
        { "99,995", "Virgülden sonra en fazla iki hane (kuruş) yazılabilir." },
        { "0.01",
          "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50)." },
        { ",", "Geçerli bir tutar giriniz (örn. 1.250,50)." },
        { "1.234,56", "" },
        { "150,5", "" },
        { "0,01", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto refusal = AmountInputField::refusal(QString::fromUtf8(c.text));
        // An accepted text gives no refusal, which value_or turns into the empty string the table
        // uses for it.
        EXPECT_EQ(refusal.value_or(QString()), QString::fromUtf8(c.message));
    }

    // The same rule seen through the screen: the message stands at the field, the typed text
    // remains to be corrected, and the page stays open.
    auto *page = owingCustomer();
    typeAmount(page, QStringLiteral("99,995"));
    press(page, QStringLiteral("save"));
    // Lets anything the press may have started run before the ledger is counted.
    processEvents();
    EXPECT_EQ(textOf(page, QStringLiteral("amountError")),
              QStringLiteral("Virgülden sonra en fazla iki hane (kuruş) yazılabilir."));
    EXPECT_EQ(child<QLineEdit>(page, QStringLiteral("amount"))->text(), QStringLiteral("99,995"));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));
}

// Follows the grouping point through to the ledger, where a reading as 1.5 would show at once.
TEST_F(CollectionPageTest, AGroupedAmountIsCollectedAsThousands)
{
    auto *page = owingCustomer();
    typeAmount(page, QStringLiteral("1.500"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    const auto rows = gateway.rawQuery(
            QStringLiteral("SELECT amount FROM financial_transactions WHERE customer_id = 'c1' AND "
                           "type = 'collection'"),
            {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 1500.0);
    // −100 + 1500: what is paid beyond the debt is kept as credit.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 1400.0, 1e-9);
}

// Walks the whole cash path: the account screen's button, the route, the form, the ledger row, the
// balance and the receipt.
TEST_F(CollectionPageTest, ACashCollectionFromTheAccountScreenIsRecordedWithItsReceipt)
{
    addPerson("c1", "Ayşe", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 100, kSaleDay);
    // Done before the form opens, so that a receipt has a printer to go to.
    routeReceipts();
    auto *detail = open(QStringLiteral("c1"));
    // The button changes the router's location; with this fixture the screen for it still has to
    // be built and mounted by the test.
    QTest::mouseClick(child(detail, QStringLiteral("Tahsilat Yap")), Qt::LeftButton);
    ASSERT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));
    // The route builds the collection screen of the customer in its path.
    QObject *built
            = AppPages::build(*box, QStringLiteral("customerCollect"), router->current().state);
    // The page table returns a plain QObject, so the cast also proves that the route name leads to
    // the collection screen.
    auto *page = qobject_cast<CollectionPage *>(built);
    ASSERT_NE(page, nullptr);
    mount(page);

    typeAmount(page, QStringLiteral("150,5"));
    QTest::keyClicks(child<QPlainTextEdit>(page, QStringLiteral("note")),
                     QStringLiteral("  elden  "));
    // The note was typed with blanks around it; the receipt below carries it trimmed.
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    // A recorded collection leaves the form and uncovers the account screen it was opened from.
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/detail/c1"));

    const auto rows = gateway.rawQuery(
            QStringLiteral("SELECT amount, paid_amount, payment_method, description FROM "
                           "financial_transactions WHERE customer_id = 'c1' AND type = "
                           "'collection'"),
            {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 150.5);
    EXPECT_EQ(rows[0]["payment_method"].get<QString>(), QStringLiteral("cash"));
    // −100 + 150.5 leaves a credit of 50.5, and the receipt must state this balance from after the
    // collection, not the old debt.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 50.5, 1e-9);
    const QList<Json> receipts = receiptDocuments();
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0]["kind"], "collection");
    EXPECT_TRUE(QString::fromStdString(receipts[0]["number"].get<std::string>())
                        .startsWith(QStringLiteral("TAH-")));
    EXPECT_EQ(receipts[0]["payment"], "Nakit");
    EXPECT_EQ(receipts[0]["notes"], "elden");
    EXPECT_DOUBLE_EQ(receipts[0]["total"].get<double>(), 150.5);
    EXPECT_DOUBLE_EQ(receipts[0]["paid"].get<double>(), 150.5);
    EXPECT_NEAR(receipts[0]["customerBalance"].get<double>(), 50.5, 1e-9);
    EXPECT_EQ(receipts[0]["openDrawer"], true);
    // A cash collection must not reach the terminal.
    EXPECT_TRUE(cards->charges.isEmpty());
}

// Shows that the switch alone can hold back the receipt while the collection is recorded as usual.
TEST_F(CollectionPageTest, WithTheReceiptSwitchedOffNoReceiptIsAsked)
{
    // With a printer routed, a missing receipt can be put down to the switch and not to the lack
    // of a printer.
    routeReceipts();
    auto *page = owingCustomer();
    auto *toggle = child<KorvaneSwitch>(page, QStringLiteral("printSwitch"));
    ASSERT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(page->printReceipt());
    typeAmount(page, QStringLiteral("40"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return collectionRows(QStringLiteral("c1")) == 1; }));
    // The ledger row may appear before the submit has finished, so remaining events run before the
    // receipt list is expected to be empty.
    processEvents();
    EXPECT_TRUE(receiptDocuments().isEmpty());
}

// Ties the three records of a card payment together: one charge, its journal entry marked as
// committed, and a ledger row that names the same entry.
TEST_F(CollectionPageTest, ACardCollectionIsChargedOnceAndRecorded)
{
    auto *page = owingCustomer();
    press(page, QStringLiteral("Kart"));
    EXPECT_EQ(page->method(), QStringLiteral("card"));
    typeAmount(page, QStringLiteral("100"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    EXPECT_EQ(cards->charges.size(), 1);
    EXPECT_EQ(cards->commits, QStringList { QStringLiteral("journal-1") });
    const auto rows = gateway.rawQuery(
            QStringLiteral("SELECT payment_method, metadata FROM financial_transactions WHERE "
                           "customer_id = 'c1' AND type = 'collection'"),
            {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["payment_method"].get<QString>(), QStringLiteral("card"));
    // The journal id in the metadata is what links the ledger row back to the terminal's payment.
    EXPECT_TRUE(rows[0]["metadata"].get<QString>().contains(QStringLiteral("journal-1")));
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
}

// A decline stops the submit before the ledger and leaves the form ready for another try.
TEST_F(CollectionPageTest, ADeclinedCardWritesNothingAndKeepsTheForm)
{
    // The fake reads this flag at each charge, so it is set before the save is pressed.
    cards->approve = false;
    auto *page = owingCustomer();
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("60"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }));
    // The notice joins the failure's code and its text behind the error prefix.
    EXPECT_EQ(notice(), QStringLiteral("Hata: POS_NOT_APPROVED: Kart reddedildi"));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
    // The submitting state has to be released on failure too, or the save button would stay dead
    // and the cashier could not retry.
    EXPECT_FALSE(page->isSubmitting());
    EXPECT_TRUE(child<QPushButton>(page, QStringLiteral("save"))->isEnabled());
    EXPECT_EQ(child<QLineEdit>(page, QStringLiteral("amount"))->text(), QStringLiteral("60"));
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));
    EXPECT_TRUE(receiptDocuments().isEmpty());
}

// Card money is taken before the ledger is written, so a failed write leaves a paid charge without
// a row. The retry has to use that payment up instead of charging the card again.
TEST_F(CollectionPageTest, AfterAFailedLedgerWriteTheRetryRecordsOnceWithoutASecondCharge)
{
    auto *page = owingCustomer();
    // The debt is already stored, and the trigger refuses nothing but collection rows, so the
    // failure falls exactly between charge and recording.
    refuseCollections(true);
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("100"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }));
    EXPECT_TRUE(notice().contains(QStringLiteral("disk dolu")));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
    // The charge went through without a ledger row, so its journal entry is flagged as
    // unreconciled.
    EXPECT_EQ(cards->unreconciled, QStringList { QStringLiteral("journal-1") });
    // The error notice may come before the submit has ended, and a press on a button still
    // disabled would be lost.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); }));

    refuseCollections(false);
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 1);
    // Still the one charge of the first attempt, and its entry "journal-1" is the one now
    // committed.
    EXPECT_EQ(cards->charges.size(), 1);
    EXPECT_EQ(cards->commits, QStringList { QStringLiteral("journal-1") });
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
}

// Once the ledger holds the row, a later failure must not be told as a failed collection: the
// cashier would take the money twice.
TEST_F(CollectionPageTest, FailuresAfterTheRecordingNeverLookLikeAFailedCollection)
{
    // The receipt queue refuses and the journal cannot be marked: the collection still stands.
    class RefusingCards final : public IPhysicalCardPaymentService
    {
    public:
        int charges = 0;
        QCoro::Task<AuthorizedCardPayment>
        authorize(QString, double, std::optional<QString>, QString) override
        {
            ++charges;
            co_return AuthorizedCardPayment { QStringLiteral("j"), {} };
        }
        void markLocalCommit(const AuthorizedCardPayment &, const QString &) override
        {
            // A plain exception rather than a terminal failure, thrown after the row has been
            // written.
            throw std::runtime_error("günlük yazılamadı");
        }
        void markUnreconciled(const AuthorizedCardPayment &, const QString &) override { }
    };
    auto refusing = std::make_shared<RefusingCards>();
    // signIn adds no fakes by itself, so the receipt service is listed again beside the terminal
    // that replaces the recording one.
    signIn(UserRole::owner,
           { physicalCardPaymentServiceProvider.overrideWithValue(refusing), realReceipts() });
    auto *page = owingCustomer();
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("30"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    // The row, the single charge and the return to the account are the same as after a submit
    // without trouble.
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 1);
    EXPECT_EQ(refusing->charges, 1);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/detail/c1"));
}

// A click outside the card cancels, even with an amount typed.
TEST_F(CollectionPageTest, ATapBesideTheCardClosesWithoutRecording)
{
    auto *page = owingCustomer();
    typeAmount(page, QStringLiteral("40"));
    // At the default width of 1366 the form is a card, and this corner of the page lies outside
    // it.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/detail/c1"));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// A terminal that keeps the cashier waiting until the test lets it answer.
class HeldCardService final : public IPhysicalCardPaymentService
{
public:
    int charges = 0;

    // The terminal answers the waiting charge.
    void answer()
    {
        // The handle is taken out before it is resumed, so a second answer finds nothing to do.
        // The charge continues inside this call, up to its next suspension.
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    QCoro::Task<AuthorizedCardPayment>
    authorize(QString, double, std::optional<QString>, QString) override
    {
        // Counted before the wait, so a charge shows even while it is unanswered.
        ++charges;
        co_await Wait { this };
        co_return AuthorizedCardPayment { QStringLiteral("held"), {} };
    }
    void markLocalCommit(const AuthorizedCardPayment &, const QString &) override { }
    void markUnreconciled(const AuthorizedCardPayment &, const QString &) override { }

private:
    // Awaiting this suspends without condition: await_ready says no, await_suspend leaves the
    // handle with the service, and control goes back to the caller until answer() resumes it.
    struct Wait
    {
        // Not owned; the service has to outlive the wait, which the test ensures by holding it in
        // a shared pointer.
        HeldCardService *service;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { service->m_waiting = h; }
        void await_resume() const noexcept { }
    };
    // Room for one waiting charge; empty when nothing waits.
    std::coroutine_handle<> m_waiting;
};

class CollectionPageStateTest : public CollectionPageTest
{
};

// Holds the submit open at the terminal to look at the page in between, where a second press must
// start nothing.
TEST_F(CollectionPageStateTest, WhileTheTerminalWaitsASecondPressRecordsNothing)
{
    auto held = std::make_shared<HeldCardService>();
    signIn(UserRole::owner,
           { physicalCardPaymentServiceProvider.overrideWithValue(held), realReceipts() });
    auto *page = owingCustomer();
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("25"));
    auto *save = child<QPushButton>(page, QStringLiteral("save"));
    QTest::mouseClick(save, Qt::LeftButton);
    // Lets the submit run until it stands at the terminal.
    processEvents();
    EXPECT_TRUE(page->isSubmitting());
    EXPECT_FALSE(save->isEnabled());
    // The inputs stay editable meanwhile; the collection takes the amount it was started with.
    typeAmount(page, QStringLiteral("90"));
    // click() does nothing on a disabled button, so this press starts no second charge.
    save->click();
    held->answer();
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    EXPECT_EQ(held->charges, 1);
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 1);
    // −100 + 25. Had the later 90 been taken, the balance would be −10.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), -75, 1e-9);
}

// The stored setting decides how the switch starts, and from then on the switch belongs to the
// page; the printer line, by contrast, follows the route while the page is open.
TEST_F(CollectionPageStateTest, TheReceiptSwitchTakesTheSettingOnceAndThePrinterCardItsRoute)
{
    auto settings = box->read(settingsNotifierProvider);
    ASSERT_TRUE(settings->state().hasValue());
    Settings off = settings->state().value();
    off.printReceipt = false;
    // The setting is stored before the page is built, as that is when the switch takes it.
    run(settings->updateSettings(off));
    auto *page = owingCustomer();
    auto *toggle = child<KorvaneSwitch>(page, QStringLiteral("printSwitch"));
    EXPECT_FALSE(toggle->isChecked());
    Settings on = off;
    on.printReceipt = true;
    run(settings->updateSettings(on));
    processEvents();
    // The setting is on again, but the open page keeps its own choice, so a change elsewhere
    // cannot turn printing on under the cashier's hand.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(page->printReceipt());

    // Without a routed receipt printer the warning opens the settings; a routed one is named.
    QTest::mouseClick(child(page, QStringLiteral("printerLine")), Qt::LeftButton);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/settings"));
    // Goes back to the collection's location. The page was mounted by hand, so it stayed up
    // throughout.
    router->pop();
    // Saving the route also invalidates the active printer, which is how the open page comes to
    // show the new name.
    routeReceipts();
    processEvents();
    EXPECT_EQ(textOf(page, QStringLiteral("printerLine")), QStringLiteral("Yazıcı: Kasa Yazıcısı"));
    QTest::mouseClick(child(page, QStringLiteral("printerLine")), Qt::LeftButton);
    // With a printer named, a tap on the line leads nowhere.
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));
}

// Two ends of the screen: a customer that cannot be read, and a close with no earlier screen to
// fall back on.
TEST_F(CollectionPageStateTest, AFailedReadShowsItsErrorAndAScreenWithoutHistoryClosesToTheList)
{
    // Each customer id yields this error, so the first half needs no stored customer.
    signIn(UserRole::owner, { customerDetailProvider.overrideWith([](Ref &, const QString &) {
               return std::make_shared<CustomerDetailValue>(CustomerDetailValue::error(
                       std::make_exception_ptr(std::runtime_error("disk okunamadı"))));
           }) });
    auto *failed = openCollection(QStringLiteral("c1"));
    EXPECT_EQ(textOf(failed, QStringLiteral("statusText")), QStringLiteral("Hata: disk okunamadı"));

    // A fresh sign-in without the override, so the customer is read from the database again.
    signIn(UserRole::owner);
    addPerson("c1", "Veli");
    // go() leaves no history behind, unlike the pushes in openCollection, so closing has to choose
    // a place itself and takes the customer list.
    router->go(QStringLiteral("/customers/c1/collect"));
    auto *page = mount(new CollectionPage(*box, QStringLiteral("c1")), QSize(800, 700));
    ASSERT_FALSE(router->canPop());
    press(page, QStringLiteral("close"));
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers"));
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// The customer routes built by the program's own page table and shown by the router's view.
class CollectionRouteTest : public CollectionTest
{
protected:
    RouterView *showRoutes()
    {
        // The inner lambda copies the name because the router calls it later, and reaches the
        // container through `this`, so a page is built on whichever container is current at that
        // time.
        const auto build = [this](const QString &name) {
            return [this, name](const RouteState &state) -> QObject * {
                return AppPages::build(*box, name, state);
            };
        };
        // Account and collection are siblings under the list, so the form is pushed over the
        // account rather than nested in it.
        std::vector<Route> routes { { .path = QStringLiteral("/customers"),
                                      .name = QStringLiteral("customers"),
                                      .children = {
                                              { .path = QStringLiteral("detail/:id"),
                                                .name = QStringLiteral("customerDetail"),
                                                .builder
                                                = build(QStringLiteral("customerDetail")) },
                                              { .path = QStringLiteral(":id/collect"),
                                                .name = QStringLiteral("customerCollect"),
                                                .builder
                                                = build(QStringLiteral("customerCollect")) },
                                      } } };
        // The router has to exist before the sign-in that hands it to the container. Afterwards it
        // replaces the fixture's own, so helpers and pages speak of the same one.
        auto shown = std::make_shared<Router>(
                std::move(routes), nullptr, QStringLiteral("/customers"));
        signInWithFakes({ routerProvider.overrideWithValue(shown) });
        router = shown;
        return mount(new RouterView(*router));
    }
};

// Runs the real stack of screens: the form lies over the account, and after the submit it is gone
// and the account has the new balance.
TEST_F(CollectionRouteTest, TheCardDimsTheAccountBehindItAndASubmitLeavesForTheAccount)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 100, kSaleDay);
    auto *view = showRoutes();
    router->push(QStringLiteral("/customers/detail/c1"));
    processEvents();
    QTest::mouseClick(view->currentPage()->findChild<QWidget *>(QStringLiteral("Tahsilat Yap")),
                      Qt::LeftButton);
    processEvents();
    // The page is deleted when its route is left, and a QPointer turns null then instead of
    // dangling.
    const QPointer<CollectionPage> page = qobject_cast<CollectionPage *>(view->currentPage());
    ASSERT_NE(page, nullptr);
    const QImage shot = grabToPng(
            window.get(), QSize(1366, 768), QStringLiteral("collection_over_account_1366x768"));
    // Beside the card the account screen shows through, dimmed: its page background at 55 %.
    const QColor beside = shot.pixelColor(40, 740);
    // The expected share is taken per channel, with 3 steps of tolerance for blending and
    // rounding: a red of 200 would have to come out between 107 and 113.
    EXPECT_NEAR(beside.red(), AppColors::pageBackground.red() * 0.55, 3)
            << beside.name().toStdString();

    typeAmount(page, QStringLiteral("100"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] {
        return router->current().state.location == QStringLiteral("/customers/detail/c1");
    }));
    // Deferred deletions are not sure to run while a test merely processes events, so they are
    // sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    // The notice belongs to the window, so it outlives the page that raised it.
    EXPECT_TRUE(notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 1);
    // The account screen reads the settled balance.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up anew on each try and allowed to be missing, since the account may still be
        // rebuilding its widgets. −100 + 100 must end at ₺0.00.
        auto *net = view->currentPage()->findChild<QWidget *>(QStringLiteral("Net Bakiye"));
        auto *value = net ? net->findChild<QLabel *>(QStringLiteral("value")) : nullptr;
        return value && value->text() == QStringLiteral("₺0.00");
    }));
}

} // namespace
} // namespace korvane::test
