/*
 * Checks the installment section of the customer page, first its static rules for row states,
 * badges and figures, then the mounted widget against stored plans. Tests write through the
 * installment service or through the dialogs and expect the section to follow by its providers.
 * Cards and rows are found by object names built from plan and installment ids. The row states
 * depend on today's date, so the clock is fixed or moved before the states are read.
 */
#include "presentation/pages/customers/customer_installment_section.h"

#include "config/environment_config.h"
#include "domain/services/detached_task.h"
#include "presentation/pages/customer_installments/customer_installments_fixture.h"
#include "presentation/pages/customers/customer_details_dialogs.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/korvane_status_badge.h"
#include "support/widget_screenshot.h"

#include <QLineEdit>
#include <QProcessEnvironment>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace korvane::test {
namespace {

using RowState = CustomerInstallmentSection::RowState;

// Builds an installment in memory alone, with the fields the state and figure rules look at. The
// id is the same for all of them, so these entities are not fit for lookups by id.
CustomerInstallmentEntity installmentOf(double amount, double paid, const char *due, const char *status)
{
    CustomerInstallmentEntity e;
    e.id = QStringLiteral("inst-x");
    e.amount = amount;
    e.paidAmount = paid;
    e.dueDate = QString::fromLatin1(due);
    e.status = QString::fromLatin1(status);
    return e;
}

// What encodeURIComponent gives, written out byte by byte apart from the code under test.
QByteArray uriComponent(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // Bytes of letters outside ASCII can be negative as char, and std::isalnum is undefined
        // for such values. The cast also makes the number come out as two hex digits: "ş" is the
        // bytes C5 9F and becomes %C5%9F.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || QByteArray("-_.!~*'()").contains(c))
            out += c;
        else
            out += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

TEST(InstallmentSectionState, RowStatesInTheirOrderOfPrecedence)
{
    // Today is 10 March 2026 for the table below, which makes 9 March late, 10 March due today and
    // 11 March still waiting.
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    ScopedClock pinned(clock);
    const struct
    {
        CustomerInstallmentEntity installment;
        RowState state;
        const char *label;
    } cases[] = {
        { installmentOf(300, 300, "2026-03-01", "paid"), RowState::paid, "Ödendi" },
        // Paid by amount even while the status lags behind.
        { installmentOf(300, 300, "2026-03-01", "partial"), RowState::paid, "Ödendi" },
        { installmentOf(300, 50, "2026-03-20", "partial"), RowState::partial, "Kısmi Ödendi" },
        // Partly paid wins over overdue.
        { installmentOf(300, 50, "2026-03-09", "partial"), RowState::partial, "Kısmi Ödendi" },
        // Less than a kuruş paid is nothing paid.
        { installmentOf(300, 0.009, "2026-03-09", "pending"), RowState::overdue, "Gecikti" },
        { installmentOf(300, 0, "2026-03-10", "pending"), RowState::dueToday, "Vadesi Bugün" },
        { installmentOf(300, 0, "2026-03-11", "pending"), RowState::waiting, "Bekliyor" },
        { installmentOf(300, 0, "yarın", "pending"), RowState::waiting, "Bekliyor" },
    };
    // The label is taken from the state just computed, so a wrong state fails both checks while a
    // wrong text fails only the second.
    for (const auto &c : cases) {
        const RowState state = CustomerInstallmentSection::rowState(c.installment);
        EXPECT_EQ(state, c.state) << c.installment.dueDate << " " << c.installment.paidAmount;
        EXPECT_EQ(CustomerInstallmentSection::rowStateLabel(state), QString::fromUtf8(c.label));
    }

    // The section shows only loaded plans, and only when there is one.
    const QList<CustomerInstallmentPlanEntity> one { CustomerInstallmentPlanEntity {} };
    // The last value is loading but still carries the earlier plans; it is not shown either, so
    // having data is not enough.
    const struct
    {
        PlansValue value;
        bool shown;
    } values[] = {
        { PlansValue::loading(), false },
        { PlansValue::error(std::make_exception_ptr(std::runtime_error("disk"))), false },
        { PlansValue::data({}), false },
        { PlansValue::data(one), true },
        { PlansValue::loading().copyWithPrevious(PlansValue::data(one)), false },
    };
    for (const auto &v : values)
        EXPECT_EQ(CustomerInstallmentSection::showsPlans(v.value), v.shown);
}

// Works out the figures of one plan by hand and then changes the same plan step by step, so each
// later check builds on the status and down payment set before it.
TEST(InstallmentSectionState, PlanFiguresAndBadges)
{
    CustomerInstallmentPlanEntity plan;
    plan.totalAmount = 1000;
    plan.downPayment = 100;
    plan.installmentCount = 3;
    const QList<CustomerInstallmentEntity> rows {
        installmentOf(300, 300, "2026-03-01", "paid"),
        installmentOf(300, 50, "2026-04-01", "partial"),
        installmentOf(300, 0, "2026-05-01", "pending"),
    };
    auto figures = CustomerInstallmentSection::planFigures(plan, rows);
    EXPECT_EQ(figures.paidCount, 1);
    // Only installments paid in full count here: the 50 on the second one is missing from this
    // sum.
    EXPECT_DOUBLE_EQ(figures.paidSum, 300);
    // The 50 does count for the rest: 250 on the second installment and 300 on the third.
    EXPECT_DOUBLE_EQ(figures.remainingSum, 550);
    // Progress is measured against the financed part, 1000 - 100 = 900, and not against the total.
    EXPECT_DOUBLE_EQ(figures.progress, 300.0 / 900.0);
    EXPECT_FALSE(figures.completed);
    EXPECT_EQ(CustomerInstallmentSection::planBadgeText(plan, figures), QStringLiteral("1/3 Taksit"));

    // The figures are those from above with one of three paid, so the changed text comes from the
    // status alone.
    plan.status = QStringLiteral("cancelled");
    EXPECT_EQ(CustomerInstallmentSection::planBadgeText(plan, figures), QStringLiteral("İptal Edildi"));

    // Every installment paid completes the card whatever the stored status says.
    const QList<CustomerInstallmentEntity> paid(3, installmentOf(300, 300, "2026-03-01", "paid"));
    figures = CustomerInstallmentSection::planFigures(plan, paid);
    EXPECT_TRUE(figures.completed);
    EXPECT_DOUBLE_EQ(figures.progress, 1.0);
    // The plan is still marked cancelled at this point, so being completed outranks being
    // cancelled on the badge.
    EXPECT_EQ(CustomerInstallmentSection::planBadgeText(plan, figures), QStringLiteral("Tamamlandı"));

    // Nothing financed counts as fully paid.
    plan.downPayment = 1000;
    // Here the financed part is 1000 - 1000 = 0, which would otherwise be the divisor.
    EXPECT_DOUBLE_EQ(CustomerInstallmentSection::planFigures(plan, {}).progress, 1.0);
}

// Mounts the section in the fixture's screen and finds its cards and rows again by id. The section
// pointer is null until mountSection has run.
class InstallmentSectionTest : public CustomerInstallmentsTest
{
protected:
    // Plans or clock changes made before this call are there when the section is first built;
    // those made after it have to arrive through the providers.
    CustomerInstallmentSection *mountSection(QSize size = QSize(1366, 900))
    {
        section = new CustomerInstallmentSection(*box, customer(), screen);
        // Adding the section to the layout makes the screen its parent, and the screen deletes it.
        // The cast requires the screen's layout to be a vertical box.
        static_cast<QVBoxLayout *>(screen->layout())->addWidget(section);
        static_cast<QVBoxLayout *>(screen->layout())->addStretch(1);
        showWindow(size);
        return section;
    }

    // Takes the first installment with this number among all of the customer's plans, so it is
    // meant for tests with a single plan. Null means that the number does not exist or that its
    // row has not been built yet, which makes it usable as a wait condition.
    QWidget *row(int number)
    {
        for (const CustomerInstallmentEntity &e :
             box->read(customerInstallmentsProvider(kCustomer))->value())
            if (e.installmentNo == number)
                return section->findChild<QWidget *>(QStringLiteral("installment:") + e.id);
        return nullptr;
    }

    QWidget *card(const QString &planId)
    {
        return section->findChild<QWidget *>(QStringLiteral("plan:") + planId);
    }

    // The arguments run total, down payment, count, while createPlan takes them the other way
    // round. The first due date is thirty days after the test clock's present.
    CustomerInstallmentPlanEntity plan(double total, double down, int count, const QString &name = {})
    {
        return installments()->createPlan(kCustomer, name, QStringLiteral("cash"),
                                          clock->now().addDays(30), count, down, total);
    }

    // The notice must be longer than the prefix, so an error shown without its reason does not
    // pass.
    bool noticeStartsWith(const QString &prefix)
    {
        for (const QString &notice : notices())
            if (notice.startsWith(prefix) && notice.size() > prefix.size())
                return true;
        return false;
    }

    CustomerInstallmentSection *section = nullptr;
};

// Goes from no plans to one and then to another customer, all on the same mounted section.
TEST_F(InstallmentSectionTest, ACustomerWithoutPlansShowsNothing)
{
    mountSection();
    EXPECT_FALSE(section->hasContent());
    EXPECT_FALSE(section->isVisible());
    // The title is not merely hidden: without plans no label is built for it.
    EXPECT_FALSE(section->findChild<QLabel *>(QStringLiteral("installmentSectionTitle")));

    // A plan made elsewhere appears through the providers alone.
    plan(600, 0, 2);
    ASSERT_TRUE(waitUntil([&] { return section->isVisible(); }));
    EXPECT_EQ(text(section, "installmentSectionTitle"), QStringLiteral("Taksit Planları & Vadeler"));

    // Handed another account, the section follows that account's plans and no longer this one's.
    Json other = Json::object();
    other["id"] = "cust-2";
    other["name"] = "Mehmet Öz";
    other["created_at"] = "2026-03-01T09:00:00.000";
    other["updated_at"] = "2026-03-01T09:00:00.000";
    // The second customer is written straight to the table, because the installment service is
    // asked to create a plan for that id further down.
    gateway->insert(QStringLiteral("customers"), other);
    section->setCustomer(CustomerEntity::fromMap(other));
    processEvents();
    // The new customer has no plans yet, so the section hides although the first customer still
    // has one.
    EXPECT_FALSE(section->isVisible());
    const CustomerInstallmentPlanEntity theirs = installments()->createPlan(
            QStringLiteral("cust-2"), QString(), QStringLiteral("cash"), clock->now().addDays(30),
            2, 0, 300);
    ASSERT_TRUE(waitUntil([&] { return section->isVisible() && card(theirs.id); }));
    // This plan belongs to the first customer. Had the section kept following that account, a
    // second card would turn up in the count below.
    plan(200, 0, 2);
    processEvents();
    EXPECT_EQ(section->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^plan:"))).size(), 1);
}

// Follows one plan from the debt dialog through the section's collect button to the ledger, and
// back to the figures on the card.
TEST_F(InstallmentSectionTest, APlanOfAThousandWithAHundredDownAndFiftyPaidOnTheFirst)
{
    mountSection();
    runDetached(CustomerDetailsDialogs::showManualDebtDialog(window.get(), box.get(), customer()),
                QStringLiteral("test"));
    auto *debt = waitForChild<ManualDebtDialog>();
    ASSERT_TRUE(debt);
    debt->setPlanMode(true);
    debt->findChild<QLineEdit *>(QStringLiteral("amountField"))->setText(QStringLiteral("1000"));
    debt->findChild<QLineEdit *>(QStringLiteral("downPaymentField"))->setText(QStringLiteral("100"));
    debt->findChild<QPlainTextEdit *>(QStringLiteral("noteField"))->setPlainText(QStringLiteral("Mobilya"));
    button(debt, "submitButton")->click();
    // The detached task and the providers need the event loop, so the row itself is awaited;
    // row(1) is null until it has been built.
    ASSERT_TRUE(waitUntil([&] { return section->isVisible() && row(1); }));

    const QString planId = rows("SELECT id FROM customer_installment_plans WHERE customer_id = ?")
                                   .at(0)["id"]
                                   .get<QString>();
    QWidget *planCard = card(planId);
    ASSERT_TRUE(planCard);
    EXPECT_EQ(text(planCard, "planTitle"), QStringLiteral("Mobilya"));
    EXPECT_EQ(text(planCard, "planTotal"), QStringLiteral("Toplam: ₺1000.00"));
    EXPECT_EQ(text(planCard, "planDownPayment"), QStringLiteral("Peşinat: ₺100.00"));
    EXPECT_EQ(text(planCard, "planRemaining"), QStringLiteral("Kalan: ₺900.00"));
    // The 100 paid down does not move the bar, as progress counts paid installments.
    EXPECT_EQ(planCard->findChild<QProgressBar *>()->value(), 0);
    EXPECT_EQ(planCard->findChild<KorvaneStatusBadge *>()->label(), QStringLiteral("0/3 Taksit"));
    EXPECT_TRUE(planCard->findChild<QToolButton *>(QStringLiteral("planMenuButton")));
    EXPECT_EQ(text(row(1), "dueText"), QStringLiteral("09.04.2026 Vadeli"));
    EXPECT_EQ(text(row(1), "stateLabel"), QStringLiteral("Bekliyor"));

    button(row(1), "collectButton")->click();
    auto *pay = waitForChild<PayInstallmentDialog>();
    ASSERT_TRUE(pay);
    auto *amount = pay->findChild<QLineEdit *>(QStringLiteral("amountField"));
    EXPECT_EQ(amount->text(), QStringLiteral("300,00"));
    // The field opens with the full 300,00, which has to be replaced by the part payment and not
    // extended.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("50"));
    button(pay, "submitButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return notices().contains(QStringLiteral("Taksit tahsilatı başarıyla kaydedildi."));
    })) << notices().join(u'|');

    EXPECT_EQ(rowsOfText("SELECT installment_no, amount, paid_amount, status FROM "
                         "customer_installments WHERE customer_id = ? ORDER BY installment_no"),
              (QStringList { "1 300.0 50.0 partial", "2 300.0 0.0 pending", "3 300.0 0.0 pending" }));
    // The ledger refers to the plan for the debt and the down payment, but to the single
    // installment for a collection, so both ids are needed for the comparison below.
    const QString first = rows("SELECT id FROM customer_installments WHERE customer_id = ? AND "
                               "installment_no = 1")
                                  .at(0)["id"]
                                  .get<QString>();
    EXPECT_EQ(rowsOfText("SELECT type, amount, paid_amount, debt_amount, reference_id, is_deleted "
                         "FROM financial_transactions WHERE customer_id = ? ORDER BY rowid"),
              (QStringList { "manual_debt 1000.0 0.0 1000.0 " + planId + " 0",
                             "collection 100.0 100.0 0.0 " + planId + " 0",
                             "collection 50.0 50.0 0.0 " + first + " 0" }));
    // -1000 + 100 + 50 = -850; the negative sign means owed.
    EXPECT_DOUBLE_EQ(balance(), -850.0);

    // The section followed the payment.
    ASSERT_TRUE(waitUntil([&] { return text(row(1), "stateLabel") == QStringLiteral("Kısmi Ödendi"); }));
    EXPECT_EQ(text(row(1), "partialLine"), QStringLiteral("Ödenen: ₺50.00 • Kalan: ₺250.00"));
    // The large figure of a partly paid row is what is still open, 300 - 50; the full amount moves
    // to the smaller text beside it.
    EXPECT_EQ(text(row(1), "amountText"), QStringLiteral("₺250.00"));
    EXPECT_EQ(text(row(1), "amountOfText"), QStringLiteral("Top: ₺300.00"));
    EXPECT_TRUE(button(row(1), "collectButton"));
    EXPECT_TRUE(row(1)->findChild<QToolButton *>(QStringLiteral("whatsAppButton")));
    EXPECT_EQ(text(card(planId), "planRemaining"), QStringLiteral("Kalan: ₺850.00"));
}

// Sets up a finished plan and one with a late installment, so that both kinds of card are laid out
// together.
TEST_F(InstallmentSectionTest, CompletedCancelledAndOverdueCardsAtBothWidths)
{
    const CustomerInstallmentPlanEntity done = plan(600, 0, 2, QStringLiteral("Telefon"));
    // Paying each installment its own amount completes the plan; its status is not set directly.
    for (const CustomerInstallmentEntity &e : installments()->getInstallmentsForPlan(done.id))
        installments()->payInstallment(kCustomer, e.id, QString(), QStringLiteral("cash"), e.amount);
    // The clock moves on by a second so that the two plans do not share a creation time; the check
    // that the newest comes first needs that difference.
    clock->advanceMs(1000);
    const CustomerInstallmentPlanEntity open = plan(1000, 100, 3);
    // Thirty-one days on: the first of the open plan is a day late.
    clock->set(clock->now().addDays(31));

    mountSection(QSize(1366, 900));
    QWidget *doneCard = card(done.id);
    ASSERT_TRUE(doneCard);
    EXPECT_EQ(doneCard->findChild<KorvaneStatusBadge *>()->label(), QStringLiteral("Tamamlandı"));
    EXPECT_EQ(text(doneCard, "planRemaining"), QStringLiteral("Kalan: ₺0.00"));
    // The bar runs in thousandths, so a progress of 1.0 is 1000.
    EXPECT_EQ(doneCard->findChild<QProgressBar *>()->value(), 1000);
    EXPECT_FALSE(doneCard->findChild<QLabel *>(QStringLiteral("planDownPayment")));
    // Neither a completed plan's menu nor a paid row's buttons.
    EXPECT_FALSE(doneCard->findChild<QToolButton *>(QStringLiteral("planMenuButton")));
    EXPECT_FALSE(doneCard->findChild<QPushButton *>(QStringLiteral("collectButton")));
    auto *paidAmount = doneCard->findChild<QLabel *>(QStringLiteral("amountText"));
    EXPECT_TRUE(paidAmount->font().strikeOut());

    // Both plans have an installment with number 1 and row() may return either, so the loop picks
    // the one that belongs to the open plan.
    QWidget *late = row(1);
    for (const CustomerInstallmentEntity &e : installments()->getInstallmentsForPlan(open.id))
        if (e.installmentNo == 1)
            late = section->findChild<QWidget *>(QStringLiteral("installment:") + e.id);
    EXPECT_EQ(text(late, "stateLabel"), QStringLiteral("Gecikti"));
    EXPECT_EQ(text(late, "dueText"), QStringLiteral("09.04.2026 Vadeli"));

    // Newest plan first.
    const QList<QWidget *> cards = section->findChildren<QWidget *>(
            QRegularExpression(QStringLiteral("^plan:")));
    ASSERT_EQ(cards.size(), 2);
    // The positions are compared because the order in which findChildren returns the cards says
    // nothing firm about where they stand.
    EXPECT_LT(card(open.id)->y(), card(done.id)->y());

    grabToPng(window.get(), QSize(1366, 900), QStringLiteral("installment_section_1366"));
    grabToPng(window.get(), QSize(420, 1100), QStringLiteral("installment_section_420"));
}

// Compares the link byte for byte with one put together independently, then checks where the host
// comes from and what happens when the link cannot be opened.
TEST_F(InstallmentSectionTest, WhatsAppReminderOpensTheExactClickToChatLink)
{
    const CustomerInstallmentPlanEntity p = plan(1000, 0, 3);
    // The settings are replaced before the section is mounted and stay in force for the rest of
    // the test.
    ScopedEnvironmentConfig config([] {
        EnvironmentConfig c;
        c.whatsAppClickToChatHost = QStringLiteral("wa.example.test");
        return c;
    }());
    mountSection();
    QWidget *first = row(1);
    ASSERT_TRUE(first);
    first->findChild<QToolButton *>(QStringLiteral("whatsAppButton"))->click();
    ASSERT_EQ(links->urls().size(), 1);

    // The escaped bytes EF B8 8F are the invisible variation selector U+FE0F after the symbols.
    // They are spelled out because an editor would not show them, and a missing one would change
    // the encoded link. The amount is the first share of 1000 over three, 333.
    const QString message = QString::fromUtf8(
            "📅 *Taksit Ödeme Hatırlatması*\n\nSayın *Ayşe Yılmaz*,\nMağazamızdaki taksitli "
            "alışverişinize ait vade hatırlatmasıdır:\n\n▫\xEF\xB8\x8F *Taksit No:* 1. Taksit\n"
            "▫\xEF\xB8\x8F *Vade Tarihi:* 09.04.2026\n▫\xEF\xB8\x8F *Ödenecek Tutar:* *₺333.00*\n\n"
            "Ödemenizi mağazamızdan veya banka hesaplarımıza gerçekleştirebilirsiniz.\nHayırlı "
            "günler dileriz.\n\nℹ\xEF\xB8\x8F _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için "
            "lütfen numaramızı rehberinize kaydediniz._");
    const CustomerInstallmentEntity firstInstallment
            = installments()->getInstallmentsForPlan(p.id).at(0);
    EXPECT_EQ(CustomerInstallmentSection::whatsAppReminderText(customer(), firstInstallment),
              message);
    const QByteArray expected = "https://wa.example.test/905321234567?text=" + uriComponent(message);
    // The encoded form is compared, since turning the URL into readable text could decode some of
    // the escapes and hide a difference.
    EXPECT_EQ(links->urls().at(0).toEncoded(), expected);
    // Pins a piece of the expected link as literal text, so an error in the test's own encoder
    // does not go unnoticed: spaces and the colon are escaped, the asterisks are not.
    EXPECT_TRUE(expected.contains("%E2%96%AB%EF%B8%8F%20*Taksit%20No%3A*"));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(u'|');

    // The host is a deployment setting like the API base.
    QProcessEnvironment env;
    // The blanks around the value are deliberate: the host has to come out trimmed.
    env.insert(QStringLiteral("KORVANE_WHATSAPP_HOST"), QStringLiteral(" api.whatsapp.example "));
    EXPECT_EQ(EnvironmentConfig::fromEnvironment(env).whatsAppClickToChatHost,
              QStringLiteral("api.whatsapp.example"));
    EXPECT_EQ(EnvironmentConfig::fromEnvironment(QProcessEnvironment()).whatsAppClickToChatHost,
              QStringLiteral("wa.me"));

    // A system that cannot open the link says so.
    links->setResult(false);
    row(1)->findChild<QToolButton *>(QStringLiteral("whatsAppButton"))->click();
    // The count is still that of the first click, as a link that failed to open is not added to
    // the list.
    EXPECT_EQ(links->urls().size(), 1);
    EXPECT_TRUE(notices().contains(QStringLiteral("WhatsApp başlatılamadı.")));
}

TEST_F(InstallmentSectionTest, ACustomerWithoutAPhoneGetsNoWhatsAppButtons)
{
    // The phone is two blanks and not null, so the section has to treat a blank number like a
    // missing one. It is set before the section is mounted.
    gateway->rawUpdate(QStringLiteral("UPDATE customers SET phone = '  ' WHERE id = ?"), { kCustomer });
    plan(500, 0, 2);
    mountSection();
    ASSERT_TRUE(row(1));
    // Only the reminder depends on the phone; collecting a payment must still be possible.
    EXPECT_TRUE(button(row(1), "collectButton"));
    EXPECT_TRUE(section->findChildren<QToolButton *>(QStringLiteral("whatsAppButton")).isEmpty());
}

// Covers the two actions of a plan card on a plan whose first of three installments is already
// paid.
TEST_F(InstallmentSectionTest, PrintReportsTheQueueFailureAndCancelKeepsWhatWasPaid)
{
    const CustomerInstallmentPlanEntity p = plan(900, 0, 3, QStringLiteral("Çeyiz"));
    const CustomerInstallmentEntity first = installments()->getInstallmentsForPlan(p.id).at(0);
    installments()->payInstallment(kCustomer, first.id, QString(), QStringLiteral("cash"), 300);
    mountSection();

    // No receipt route is set up yet: the failure is shown, nothing claims it printed.
    card(p.id)->findChild<QToolButton *>(QStringLiteral("printPlanButton"))->click();
    // The prefix alone is not enough here: the helper also asks for a reason after it.
    EXPECT_TRUE(noticeStartsWith(QStringLiteral("Yazdırma hatası: "))) << notices().join(u'|');
    EXPECT_FALSE(notices().contains(QStringLiteral("Taksit ödeme planı fişi yazıcıya gönderildi.")));
    // With a route the card's installments go as shown, in their order.
    receipts->refuse = false;
    card(p.id)->findChild<QToolButton *>(QStringLiteral("printPlanButton"))->click();
    EXPECT_TRUE(notices().contains(QStringLiteral("Taksit ödeme planı fişi yazıcıya gönderildi.")));
    QStringList ids;
    for (const CustomerInstallmentEntity &e : installments()->getInstallmentsForPlan(p.id))
        ids << e.id;
    // Exactly one list is expected, so the refused attempt before it left no record.
    EXPECT_EQ(receipts->plans, QList<QStringList> { ids });

    // Fetches the action through the card each time it is needed, so no pointer is kept across the
    // dialogs and updates in between.
    auto cancelAction = [&] {
        return card(p.id)
                ->findChild<QToolButton *>(QStringLiteral("planMenuButton"))
                ->menu()
                ->actions()
                .at(0);
    };
    EXPECT_EQ(cancelAction()->text(), QStringLiteral("Planı İptal Et"));
    EXPECT_EQ(cancelAction()->data().toString(), QStringLiteral("cancel"));

    // "Vazgeç" changes nothing.
    cancelAction()->trigger();
    auto *confirm = waitForChild<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    // The dialog's labels are gathered as plain texts, so the checks do not depend on which label
    // holds the title and which the message.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel *label : confirm->findChildren<QLabel *>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Taksit Planını İptal Et")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
            "\"Çeyiz\" iptal edilecek.\n\nNot: Bu işlem plandaki bekleyen taksitleri iptal eder. "
            "Onaylıyor musunuz?")))
            << texts.join(u'|');
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("cancel_plan_dialog_1366"));
    confirm->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed(confirm); }));
    // Read after the dialog has closed, when a cancellation started by mistake would have had its
    // chance to run.
    EXPECT_EQ(rowsOfText("SELECT status FROM customer_installment_plans WHERE customer_id = ?"),
              QStringList { "active" });

    cancelAction()->trigger();
    confirm = waitForChild<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return notices().contains(QStringLiteral("Taksit planı iptal edildi.")); }))
            << notices().join(u'|');
    // The payment taken stays on the account; only the open rest is gone.
    EXPECT_EQ(rowsOfText("SELECT type, amount, is_deleted FROM financial_transactions WHERE "
                         "customer_id = ? AND type = 'collection'"),
              QStringList { "collection 300.0 0" });
    // 900 of debt less the 300 collected leaves 600, and cancelling takes off just those 600. Had
    // the whole debt been removed, the customer would stand at 300 in credit.
    EXPECT_DOUBLE_EQ(balance(), 0.0);
}

} // namespace
} // namespace korvane::test
