/*
 * Checks the plan summary and date range as plain functions, then drives the manual debt and
 * installment payment dialogs from their fields down to the database. A test opens a dialog as a
 * detached task, fills its fields by object name and clicks submit. Refused input is judged by the
 * error text beside the field, accepted input by a notice or by the dialog closing, after which
 * the tables, the balance or the recorded receipts are read. Tests that open several dialogs wait
 * for one to close before the next, because dialogs are looked up by type.
 */
#include "presentation/pages/customers/customer_details_dialogs.h"

#include "domain/services/detached_task.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/errors/app_error.h"
#include "presentation/pages/customer_installments/customer_installments_fixture.h"
#include "presentation/widgets/korvane_switch.h"
#include "support/widget_screenshot.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace korvane::test {
namespace {

// The share is cut down to whole lira and the last installment takes what is missing: 1000 over 3
// gives 333 twice, which is 666, and leaves 334. When the split comes out even, as 900 over 3
// does, the line names no separate last amount. For 2.50 over 3 the share is cut to 0.83, twice is
// 1.66, and 0.84 remains.
TEST(PlanSummaryLines, SplitInWholeLiraWithTheRestOnTheLast)
{
    const QDate first(2026, 4, 9);
    const struct
    {
        double total;
        double down;
        int count;
        QStringList lines;
    } cases[] = {
        { 1000, 0, 3,
          { "Kalan Tutar: ₺1000.00", "Aylık Taksit: 2 x ₺333.00 • Son: ₺334.00",
            "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)" } },
        { 1000, 100, 3,
          { "Peşinat: ₺100.00 • Kalan: ₺900.00", "Aylık Taksit: 3 x ₺300.00",
            "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)" } },
        { 100.50, 0, 2,
          { "Kalan Tutar: ₺100.50", "Aylık Taksit: 1 x ₺50.00 • Son: ₺50.50",
            "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)" } },
        // Below one lira an installment the split works in kuruş.
        { 2.50, 0, 3,
          { "Kalan Tutar: ₺2.50", "Aylık Taksit: 2 x ₺0.83 • Son: ₺0.84",
            "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)" } },
        // A down payment not below the total finances nothing.
        { 50, 80, 2,
          { "Peşinat: ₺80.00 • Kalan: ₺0.00", "Aylık Taksit: 2 x ₺0.00",
            "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)" } },
    };
    // The streamed figures name the failing case, since one assertion serves the whole table.
    for (const auto &c : cases)
        EXPECT_EQ(CustomerDetailsDialogs::planSummaryLines(c.total, c.down, c.count, first), c.lines)
                << c.total << " / " << c.down << " in " << c.count;

    // The day in the text is that of the first date, even when a later month such as April has no
    // 31st.
    EXPECT_EQ(CustomerDetailsDialogs::planSummaryLines(300, 0, 3, QDate(2026, 1, 31)).last(),
              QStringLiteral("İlk Ödeme: 31.01.2026 (Her ayın 31. günü)"));
    // The upper end is 9 March and not 10 March because 29 February 2028 lies in between: three
    // calendar years make 1096 days here, and the range ends after 1095.
    EXPECT_EQ(CustomerDetailsDialogs::firstDueDateRange(QDate(2026, 3, 10)),
              std::make_pair(QDate(2026, 2, 8), QDate(2029, 3, 9)));
}

// Opens the two dialogs over the fixture's window and gives the tests typed input and fresh reads
// of stored installments.
class DebtDialogTest : public CustomerInstallmentsTest
{
protected:
    // The dialog's task is started detached, so the test keeps running while the dialog waits for
    // input. The dialog is then found by its type, and callers assert the pointer before they use
    // it.
    ManualDebtDialog *openDebtDialog()
    {
        showWindow();
        runDetached(CustomerDetailsDialogs::showManualDebtDialog(window.get(), box.get(), customer()),
                    QStringLiteral("test"));
        return waitForChild<ManualDebtDialog>();
    }

    // The dialog works with the installment as the caller read it. A payment stored after that
    // read does not change what the dialog believes is left, which the test of store refusals
    // relies on.
    PayInstallmentDialog *openPayDialog(const CustomerInstallmentEntity &installment)
    {
        showWindow();
        runDetached(CustomerDetailsDialogs::showPayInstallmentDialog(window.get(), box.get(),
                                                                     customer(), installment),
                    QStringLiteral("test"));
        return waitForChild<PayInstallmentDialog>();
    }

    // Sends real key events, so the dialog reacts as it does to a user, and can be given text that
    // is not a valid amount. The assertion inside leaves only this helper when the field is
    // missing; the calling test goes on.
    static void type(QWidget *dialog, const char *field, const QString &text)
    {
        auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
        ASSERT_TRUE(edit) << field;
        // Fields may hold a prefilled amount or the previous case's text, and the keys would be
        // added to it. With an empty text, this clearing is the whole input.
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    // Reads from the store on each call, so calling it again after a payment gives the new paid
    // amount, while an entity fetched earlier keeps the old one.
    CustomerInstallmentEntity installment(const QString &planId, int number)
    {
        for (const CustomerInstallmentEntity &entry : installments()->getInstallmentsForPlan(planId))
            if (entry.installmentNo == number)
                return entry;
        // The fatal assertions need a function without a return value, so this one records a
        // failure and hands back an empty entity.
        ADD_FAILURE() << "no installment " << number;
        return {};
    }
};

// The same dialog takes the refused inputs and then the good one, which also shows that a refusal
// does not block a later submit.
TEST_F(DebtDialogTest, OneTimeDebtWithACommaIsWrittenToTheLedger)
{
    ManualDebtDialog *dialog = openDebtDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(dialog, "dialogTitle"), QStringLiteral("Elle Borç Ekle"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("manual_debt_dialog_1366"));

    // Refused before anything is called: no amount, zero, a text that is no amount.
    const struct
    {
        const char *amount;
        const char *error;
    } refusals[] = {
        { "", "Sıfırdan büyük bir tutar girin" },
        { "0", "Sıfırdan büyük bir tutar girin" },
        { "abc",
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
        { "-5", "Tutar eksi olamaz." },
        { "250,755", "Virgülden sonra en fazla iki hane (kuruş) yazılabilir." },
    };
    for (const auto &r : refusals) {
        type(dialog, "amountField", QString::fromUtf8(r.amount));
        button(dialog, "submitButton")->click();
        EXPECT_EQ(text(dialog, "amountError"), QString::fromUtf8(r.error)) << r.amount;
    }
    // None of the five refused submits may have left a row behind, so the single row counted
    // further down comes from the accepted one.
    EXPECT_TRUE(rows("SELECT id FROM financial_transactions WHERE customer_id = ?").empty());

    // The error goes with the next edit; the note is trimmed.
    type(dialog, "amountField", QStringLiteral("250,75"));
    EXPECT_EQ(text(dialog, "amountError"), QString());
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("noteField"))
            ->setPlainText(QStringLiteral("  Önceki dönem devri "));
    button(dialog, "submitButton")->click();

    ASSERT_TRUE(waitUntil([&] { return notices().contains(QStringLiteral("Borç hareketi eklendi.")); }))
            << notices().join(u'|');
    // The ledger keeps the amount both in lira and in kuruş, so the two forms are read together.
    const Rows ledger = rows("SELECT type, amount, paid_amount, debt_amount, amount_minor, "
                             "debt_amount_minor, metadata FROM financial_transactions "
                             "WHERE customer_id = ?");
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0]["type"], "manual_debt");
    EXPECT_EQ(ledger[0]["amount"].get<double>(), 250.75);
    EXPECT_EQ(ledger[0]["paid_amount"].get<double>(), 0.0);
    EXPECT_EQ(ledger[0]["debt_amount"].get<double>(), 250.75);
    // 250.75 lira are 25075 kuruş, held as a whole number and therefore compared exactly.
    EXPECT_EQ(ledger[0]["debt_amount_minor"].get<qint64>(), 25075);
    // The note is not a column of its own: it sits under "notes" in the metadata text, which has
    // to be parsed first.
    EXPECT_EQ((*json::parse(ledger[0]["metadata"].get<QString>().toUtf8()))["notes"],
              "Önceki dönem devri");
    // The trigger moved the balance (negative: owed); the dialog wrote no balance of its own.
    EXPECT_DOUBLE_EQ(balance(), -250.75);
    EXPECT_TRUE(waitUntil([&] { return closed(dialog); }));
}

TEST_F(DebtDialogTest, ADebtRefusedByTheMaintenanceLockWritesNothingAndKeepsTheInput)
{
    // A storage that reports the locked phase whenever it is asked, so the lock below starts out
    // active without any maintenance having run.
    struct Locked final : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            return CutoffMaintenanceState::fromJson(*json::parse(R"({"phase":"locked"})"));
        }
    };
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
    // The lock takes its state from the storage here, before the database is given the lock.
    lock->initializeFromStorage();
    database->setCutoffLock(lock);

    // One pass enters a one-time debt and the other an installment plan, because the two write to
    // different tables and both must be stopped.
    for (const bool plan : { false, true }) {
        ManualDebtDialog *dialog = openDebtDialog();
        ASSERT_TRUE(dialog);
        dialog->setPlanMode(plan);
        type(dialog, "amountField", QStringLiteral("250,75"));
        button(dialog, "submitButton")->click();
        // The refusal is accepted with either of the exception's two messages, as long as it
        // follows the general error prefix.
        ASSERT_TRUE(waitUntil([&] {
            for (const QString &notice : notices())
                if (notice.startsWith(QStringLiteral("Hata oluştu: "))
                    && (notice.contains(CutoffMaintenanceActiveException::kLockActiveMessage)
                        || notice.contains(CutoffMaintenanceActiveException::kWriteRefusedMessage)))
                    return true;
            return false;
        })) << notices().join(u'|');
        // After a refusal the dialog has to stay usable: still open, no longer submitting, and
        // with the typed amount in place.
        EXPECT_TRUE(dialog->isVisible()) << plan;
        EXPECT_FALSE(dialog->isSubmitting());
        EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("amountField"))->text(),
                  QStringLiteral("250,75"));
        // A refused dialog does not close by itself. It is cancelled and its closing awaited, so
        // that the next pass finds its own dialog and not this one.
        button(dialog, "cancelButton")->click();
        ASSERT_TRUE(waitUntil([&] { return closed(dialog); }));
        window->showNext();
    }
    // Both tables are checked after both passes, so a plan that failed halfway would show up in
    // either of them.
    EXPECT_TRUE(rows("SELECT id FROM financial_transactions WHERE customer_id = ?").empty());
    EXPECT_TRUE(rows("SELECT id FROM customer_installment_plans WHERE customer_id = ?").empty());
}

// Follows one plan from the first digit to the stored rows: refused down payments, the date
// picker, the live summary and finally the submit.
TEST_F(DebtDialogTest, PlanModeChecksTheDownPaymentAndKeepsTheInputWhenRefused)
{
    ManualDebtDialog *dialog = openDebtDialog();
    ASSERT_TRUE(dialog);
    // The amount goes in before the mode is switched, since its surviving the switch is checked
    // below.
    type(dialog, "amountField", QStringLiteral("1000"));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("noteField"))
            ->setPlainText(QStringLiteral("Mobilya"));
    button(dialog, "planMode")->click();
    ASSERT_TRUE(dialog->isPlanMode());
    EXPECT_EQ(text(dialog, "dialogTitle"), QStringLiteral("Taksitli Borç Planı Ekle"));
    EXPECT_EQ(button(dialog, "submitButton")->text(), QStringLiteral("Planı Başlat"));
    // The entered amount survives the switch; a down payment of 0 hides the method.
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("amountField"))->text(),
              QStringLiteral("1000"));
    // findChild also returns hidden widgets, so the selector can be fetched now and its visibility
    // compared before and after a down payment is typed.
    auto *method = dialog->findChild<QComboBox *>(QStringLiteral("downPaymentMethod"));
    EXPECT_FALSE(method->isVisible());
    EXPECT_EQ(text(dialog, "planSummary").split(u'\n').value(0), QStringLiteral("Kalan Tutar: ₺1000.00"));

    // The limit itself is refused: a down payment of 1000 on a total of 1000 would leave nothing
    // to pay in installments.
    const struct
    {
        const char *down;
        const char *error;
    } refusals[] = { { "-1", "Tutar eksi olamaz." },
                     { "1000", "Peşinat toplam tutardan az olmalıdır" },
                     { "1500,5", "Peşinat toplam tutardan az olmalıdır" } };
    for (const auto &r : refusals) {
        type(dialog, "downPaymentField", QString::fromUtf8(r.down));
        button(dialog, "submitButton")->click();
        EXPECT_EQ(text(dialog, "downPaymentError"), QString::fromUtf8(r.error)) << r.down;
        EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("downPaymentField"))->text(),
                  QString::fromUtf8(r.down));
    }
    EXPECT_TRUE(rows("SELECT id FROM customer_installment_plans WHERE customer_id = ?").empty());

    // The first due date picker offers 30 days back to 1095 ahead and starts on the choice.
    button(dialog, "firstDueDateButton")->click();
    auto *calendar = waitForChild<QCalendarWidget>();
    ASSERT_TRUE(calendar);
    // These are the bounds firstDueDateRange gives for 10 March 2026.
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 2, 8));
    EXPECT_EQ(calendar->maximumDate(), QDate(2029, 3, 9));
    // The dialog proposes a first due date thirty days after the test clock's 10 March, which is 9
    // April.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 9));
    grabToPng(window.get(), QSize(1366, 900), QStringLiteral("first_due_date_picker_1366"));
    // A month's last day is picked on purpose: the stored due dates below then show how shorter
    // months are handled.
    calendar->setSelectedDate(QDate(2026, 3, 31));
    // The picker's button is looked up from the window, as it does not belong to the debt dialog's
    // own fields.
    button(window.get(), "chooseDateButton")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->firstDueDate().date() == QDate(2026, 3, 31); }));
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("firstDueDateButton"))->text(),
              QStringLiteral("31 Mart 2026"));

    type(dialog, "downPaymentField", QStringLiteral("100"));
    EXPECT_TRUE(method->isVisible());
    // The method is selected by its stored code and not by its label; the same code is expected in
    // the ledger row.
    method->setCurrentIndex(method->findData(QStringLiteral("credit_card")));
    EXPECT_EQ(text(dialog, "planSummary"),
              QStringLiteral("Peşinat: ₺100.00 • Kalan: ₺900.00\nAylık Taksit: 3 x ₺300.00\n"
                             "İlk Ödeme: 31.03.2026 (Her ayın 31. günü)"));
    grabToPng(window.get(), QSize(1366, 900), QStringLiteral("installment_plan_dialog_1366"));
    grabToPng(window.get(), QSize(420, 900), QStringLiteral("installment_plan_dialog_420"));

    // The print switch stays on: the receipt queue is not set up, so that failure is only
    // logged and the plan stands.
    EXPECT_TRUE(dialog->findChild<KorvaneSwitch *>(QStringLiteral("printPlanSwitch"))->isChecked());
    button(dialog, "submitButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return notices().contains(QStringLiteral("Taksitli borç planı başarıyla oluşturuldu."));
    })) << notices().join(u'|');

    const Rows plans = rows("SELECT id, total_amount, down_payment, installment_count, description, "
                            "status FROM customer_installment_plans WHERE customer_id = ?");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]["total_amount"].get<double>(), 1000.0);
    EXPECT_EQ(plans[0]["down_payment"].get<double>(), 100.0);
    // Nothing in this test sets the count, so 3 is what the dialog starts with.
    EXPECT_EQ(plans[0]["installment_count"].get<qint64>(), 3);
    EXPECT_EQ(plans[0]["description"], "Mobilya");
    // April has no 31st and falls back to the 30th, yet May is on the 31st again. The dates are
    // therefore counted from the first due date and not from the one before.
    EXPECT_EQ(rowsOfText("SELECT installment_no, amount, due_date, status FROM "
                         "customer_installments WHERE customer_id = ? ORDER BY installment_no"),
              (QStringList { "1 300.0 2026-03-31 pending", "2 300.0 2026-04-30 pending",
                             "3 300.0 2026-05-31 pending" }));
    // The whole debt, then the down payment taken by card.
    EXPECT_EQ(rowsOfText("SELECT type, amount, paid_amount, debt_amount, payment_method FROM "
                         "financial_transactions WHERE customer_id = ? ORDER BY rowid"),
              (QStringList { "manual_debt 1000.0 0.0 1000.0 veresiye",
                             "collection 100.0 100.0 0.0 credit_card" }));
    // 1000 of debt less 100 paid down, negative because it is owed.
    EXPECT_DOUBLE_EQ(balance(), -900.0);
}

// Tries the limit from both sides: one kuruş above the remainder is refused by the dialog and by
// the store, and the exact remainder is taken.
TEST_F(DebtDialogTest, PaymentIsLimitedToWhatIsLeft)
{
    // 3000 in two installments makes 1500 each; the 200 paid next leaves 1300 on the first.
    const CustomerInstallmentPlanEntity plan
            = installments()->createPlan(kCustomer,
                                         QStringLiteral("Beyaz eşya"),
                                         QStringLiteral("cash"),
                                         clock->now().addDays(30),
                                         2,
                                         0,
                                         3000);
    installments()->payInstallment(kCustomer, installment(plan.id, 1).id, QString(),
                                   QStringLiteral("cash"), 200);
    // Read again after the payment, because the dialog shows and checks the remainder of the
    // entity it is given.
    const CustomerInstallmentEntity first = installment(plan.id, 1);
    ASSERT_DOUBLE_EQ(first.remainingAmount(), 1300.0);

    PayInstallmentDialog *dialog = openPayDialog(first);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(dialog, "dialogTitle"), QStringLiteral("1. Taksit Tahsilatı"));
    EXPECT_EQ(text(dialog, "installmentFacts"),
              QStringLiteral("Müşteri: Ayşe Yılmaz\nVade: 09.04.2026\nKalan Taksit: ₺1300.00"));
    // The field is prefilled with the whole remainder in the form it accepts itself, with a comma
    // before the kuruş.
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("amountField"))->text(),
              QStringLiteral("1300,00"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("pay_installment_dialog_1366"));
    grabToPng(window.get(), QSize(420, 800), QStringLiteral("pay_installment_dialog_420"));

    // The first two rows are the same amount with and without a thousands dot. 1299,995 lies below
    // the remainder and is refused for its third decimal alone, so the form of the text is checked
    // as well as its size.
    const struct
    {
        const char *amount;
        const char *error;
    } refusals[] = {
        { "1300,01", "Kalan tutardan fazla girilemez" },
        { "1.300,01", "Kalan tutardan fazla girilemez" },
        { "1300.00",
          "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50)." },
        { "1299,995", "Virgülden sonra en fazla iki hane (kuruş) yazılabilir." },
        { "0", "Geçerli bir tutar girin" },
        { "", "Geçerli bir tutar girin" },
        { "on",
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
    };
    for (const auto &r : refusals) {
        type(dialog, "amountField", QString::fromUtf8(r.amount));
        button(dialog, "submitButton")->click();
        EXPECT_EQ(text(dialog, "amountError"), QString::fromUtf8(r.error)) << r.amount;
    }
    // The store refuses the kuruş over as well, whoever asks.
    try {
        installments()->payInstallment(
                kCustomer, first.id, QString(), QStringLiteral("cash"), 1300.01);
        ADD_FAILURE() << "one kuruş over the remainder was taken";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kalan tutardan fazla girilemez."));
    }
    // The paid amount is still the 200 from the start, so neither the dialog's refusals nor the
    // store's wrote anything.
    EXPECT_EQ(rowsOfText("SELECT paid_amount FROM customer_installments WHERE customer_id = ? "
                         "AND installment_no = 1"),
              QStringList { "200.0" });

    // The dot separates thousands here, so this is 1300 lira and not 1.30. With the 200 already
    // paid it makes up the full 1500.
    type(dialog, "amountField", QStringLiteral("1.300"));
    button(dialog, "submitButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return notices().contains(QStringLiteral("Taksit tahsilatı başarıyla kaydedildi."));
    })) << notices().join(u'|');
    EXPECT_EQ(rowsOfText("SELECT paid_amount, status FROM customer_installments WHERE "
                         "customer_id = ? AND installment_no = 1"),
              QStringList { "1500.0 paid" });
}

// Pays three installments in four steps and out of order, then compares the figures each receipt
// was given with what the plan owed at that moment.
TEST_F(DebtDialogTest, PaymentReceiptsTellWhatThePlanStillOwes)
{
    receipts->refuse = false;
    // 100.50 over three is 33, 33 and 34.50, as the last one takes the rest.
    const CustomerInstallmentPlanEntity plan = installments()->createPlan(
            kCustomer, QString(), QStringLiteral("cash"), clock->now().addDays(30), 3, 0, 100.50);
    const CustomerInstallmentEntity first = installment(plan.id, 1);
    const CustomerInstallmentEntity second = installment(plan.id, 2);
    const CustomerInstallmentEntity last = installment(plan.id, 3);
    ASSERT_DOUBLE_EQ(last.amount, 34.50);

    // Waits for the dialog to close before returning, so the next call cannot pick it up again and
    // the payments are recorded in the order of the calls. An assertion failing inside leaves only
    // the lambda.
    const auto pay = [&](const CustomerInstallmentEntity &e, const QString &amount,
                         const QString &method) {
        PayInstallmentDialog *dialog = openPayDialog(e);
        ASSERT_TRUE(dialog);
        type(dialog, "amountField", amount);
        auto *methods = dialog->findChild<QComboBox *>(QStringLiteral("paymentMethod"));
        methods->setCurrentIndex(methods->findData(method));
        button(dialog, "submitButton")->click();
        ASSERT_TRUE(waitUntil([&] { return closed(dialog); }));
    };
    // Part of the second first: the receipt carries the stored paid amount and the rest in kuruş.
    pay(second, QStringLiteral("10,25"), QStringLiteral("bank_transfer"));
    pay(first, QStringLiteral("33"), QStringLiteral("cash"));
    // The second installment is fetched anew because the earlier copy does not know of the 10.25:
    // 33 - 10.25 = 22.75 is left.
    pay(installment(plan.id, 2), QStringLiteral("22,75"), QStringLiteral("credit_card"));
    pay(last, QStringLiteral("34,50"), QStringLiteral("cash"));

    ASSERT_EQ(receipts->payments.size(), 4);
    const auto &r = receipts->payments;
    EXPECT_EQ(r[0].installmentId, second.id);
    EXPECT_DOUBLE_EQ(r[0].installmentPaid, 10.25);
    EXPECT_EQ(r[0].method, QStringLiteral("bank_transfer"));
    EXPECT_DOUBLE_EQ(r[0].paidAmount, 10.25);
    // A part payment closes nothing, so three installments remain open: 100.50 - 10.25 = 90.25.
    // The next date is that of the first, the earliest still open, and not of the one just paid
    // into.
    EXPECT_EQ(r[0].remainingCount, 3);
    EXPECT_DOUBLE_EQ(r[0].remainingDebt, 90.25);
    EXPECT_EQ(r[0].nextDueDate, first.dueDate);

    // With the first one paid, 90.25 - 33 = 57.25 is owed and the partly paid second is next.
    EXPECT_EQ(r[1].remainingCount, 2);
    EXPECT_DOUBLE_EQ(r[1].remainingDebt, 57.25);
    EXPECT_EQ(r[1].nextDueDate, second.dueDate);
    // 57.25 - 22.75 = 34.50, which is exactly the last installment.
    EXPECT_EQ(r[2].remainingCount, 1);
    EXPECT_DOUBLE_EQ(r[2].remainingDebt, 34.50);
    EXPECT_EQ(r[2].nextDueDate, last.dueDate);
    // The last open installment paid in full: nothing left and no next date.
    EXPECT_EQ(r[3].remainingCount, 0);
    EXPECT_DOUBLE_EQ(r[3].remainingDebt, 0);
    EXPECT_EQ(r[3].nextDueDate, std::nullopt);
    // The stored plan was completed by the payments alone; the test makes no call to close it.
    EXPECT_EQ(rowsOfText("SELECT status FROM customer_installment_plans WHERE customer_id = ?"),
              QStringList { "completed" });
}

// In both cases the store changes between opening the dialog and submitting it, so the dialog
// accepts an amount that the store then refuses.
TEST_F(DebtDialogTest, APaymentTheStoreRefusesKeepsTheDialogOpenWithTheReason)
{
    using Meanwhile = std::function<void(const QString &planId, const QString &installmentId)>;
    const struct
    {
        // Runs after the dialog is open and before the amount is typed, with the ids of the plan
        // and its first installment.
        Meanwhile meanwhile;
        const char *notice;
    } cases[] = {
        // Paid at another till while this dialog still offers the whole 200.
        { [&](const QString &, const QString &installmentId) {
              installments()->payInstallment(kCustomer, installmentId, QString(),
                                             QStringLiteral("cash"), 150);
          },
          "Tahsilat hatası: Kalan tutardan fazla girilemez." },
        { [&](const QString &planId, const QString &) {
              installments()->cancelPlan(kCustomer, planId);
          },
          "Tahsilat hatası: Taksit bulunamadı." },
    };
    // Every case gets its own plan of 400 in two halves, so what the first case paid does not
    // touch the second.
    for (const auto &c : cases) {
        const CustomerInstallmentPlanEntity plan = installments()->createPlan(
                kCustomer, QString(), QStringLiteral("cash"), clock->now().addDays(30), 2, 0, 400);
        const CustomerInstallmentEntity first = installment(plan.id, 1);
        PayInstallmentDialog *dialog = openPayDialog(first);
        ASSERT_TRUE(dialog);
        c.meanwhile(plan.id, first.id);
        // 120 is within the 200 the dialog was opened with, so its own check lets it pass. After
        // the other payment of 150 only 50 is left, and in the second case the plan has been
        // cancelled.
        type(dialog, "amountField", QStringLiteral("120"));
        button(dialog, "submitButton")->click();
        ASSERT_TRUE(waitUntil([&] { return notices().contains(QString::fromUtf8(c.notice)); }))
                << notices().join(u'|');
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isSubmitting());
        // The submit button has to come back, so that the user can correct the amount and try
        // again.
        EXPECT_TRUE(button(dialog, "submitButton")->isEnabled());
        EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("amountField"))->text(),
                  QStringLiteral("120"));
        // The dialog stays open after the refusal and is closed by hand, leaving one dialog at a
        // time for the lookup by type.
        button(dialog, "cancelButton")->click();
        ASSERT_TRUE(waitUntil([&] { return closed(dialog); }));
        window->showNext();
    }
    // Only the payment made elsewhere was recorded.
    EXPECT_EQ(rowsOfText("SELECT amount FROM financial_transactions WHERE customer_id = ? AND "
                         "type = 'collection' AND is_deleted = 0"),
              QStringList { "150.0" });
}

} // namespace
} // namespace korvane::test
