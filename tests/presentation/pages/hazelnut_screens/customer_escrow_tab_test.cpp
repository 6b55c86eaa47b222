/*
 * Tests a customer's hazelnut escrow tab and the dialogs it opens, from pure rules up to stored
 * rows. The plain TEST cases call static functions of the views and dialogs with hand-built
 * entities and need no window. The TEST_F cases share one fixture: data for customer c1 goes in
 * first, showTab() mounts the tab, clicks open a dialog, and the outcome is read from notices,
 * labels and the database. Two derived fixtures replace a provider, one to change the signed-in
 * user, one to catch outgoing WhatsApp messages.
 */
#include "presentation/pages/hazelnut_screens/hazelnut_screen_fixture.h"

#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "providers/notifications/notification_providers.h"

#include "domain/services/permission_guard.h"
#include "presentation/pages/hazelnut/advance_dialog.h"
#include "presentation/pages/hazelnut/bulk_price_cut_dialog.h"
#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"
#include "presentation/pages/hazelnut/escrow_intake_dialog.h"
#include "presentation/pages/hazelnut/escrow_movement_dialog.h"
#include "presentation/pages/hazelnut/price_cut_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/auth/auth_providers.h"
#include "support/signed_in_user.h"

#include "domain/utils/fixed_decimals.h"
#include "domain/utils/number_formatting.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QScrollArea>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// Builds a batch with just the figures the summary rules look at. The id is made from net and
// remaining kilograms, so two batches with the same pair would share an id. Sack count, dates and
// receipt number stay at the entity's defaults.
CustomerHazelnutEscrowEntity batchOf(double net, double remaining, double rendiment)
{
    CustomerHazelnutEscrowEntity b;
    b.id = QStringLiteral("b-%1-%2").arg(net).arg(remaining);
    b.netKg = net;
    b.remainingKg = remaining;
    b.rendiment = rendiment;
    return b;
}

TEST(CustomerEscrowFigures, OpenBatchesWeighTheRendimentAndNameTheirState)
{
    // No batches must not lead to a division by a zero weight: the average falls back to 50, the
    // rendiment at which the base price applies unchanged, and the badge text is empty.
    const auto empty = CustomerEscrowTabView::summarize({});
    EXPECT_EQ(empty.remainingKg, 0.0);
    EXPECT_EQ(empty.averageRendiment, 50.0);
    EXPECT_EQ(empty.activeCount, 0);
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({}), QString());

    // One untouched batch, one partly cut and one with a mere 0.005 kg left. The last counts as
    // closed, so its rendiment of 60 must not enter the average.
    const QList<CustomerHazelnutEscrowEntity> batches { batchOf(1000, 1000, 50),
                                                        batchOf(4000, 3000, 54),
                                                        batchOf(500, 0.005, 60) };
    const auto s = CustomerEscrowTabView::summarize(batches);
    // The sum is exactly 4000.0, so the 0.005 kg of the closed batch is left out and not just
    // rounded away.
    EXPECT_DOUBLE_EQ(s.remainingKg, 4000.0);
    // The weight is the remaining quantity: (1000 x 50 + 3000 x 54) / 4000 = 53.0. Weighting by
    // net kilograms would give 53.2, and a plain mean of the two 52.0.
    EXPECT_EQ(HazelnutFormats::rendiment(s.averageRendiment), QStringLiteral("53.0 R"));
    EXPECT_EQ(s.activeCount, 2);
    EXPECT_EQ(s.active.size(), 2);
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge(batches), QStringLiteral("2 Aktif / 3 Toplam"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[0]), QStringLiteral("AKTİF"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[1]), QStringLiteral("KISMİ KESİLDİ"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[2]), QStringLiteral("KAPANDI"));
    // The limit itself is closed: a batch with 0.01 kg left is not active, it needs more than
    // that. The total still counts closed batches.
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({ batchOf(1, 0, 50), batchOf(2, 0.01, 50),
                                                    batchOf(3, 0.005, 50) }),
              QStringLiteral("0 Aktif / 3 Toplam"));
    // When no batch is closed the badge drops the total and gives the active count alone.
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({ batches[0] }), QStringLiteral("1 Aktif"));
}

TEST(CustomerEscrowFigures, MonthsRunNewestFirstWithPlainCapitals)
{
    QList<CustomerEscrowMovementEntity> list;
    // The dates are deliberately out of order and hold October of two different years, so grouping
    // by month number alone, or relying on the order of the input, would fail.
    for (const QDateTime &at : { QDateTime(QDate(2025, 10, 3), QTime(9, 0)),
                                 QDateTime(QDate(2026, 10, 1), QTime(9, 0)),
                                 QDateTime(QDate(2026, 10, 20), QTime(9, 0)),
                                 QDateTime(QDate(2026, 8, 5), QTime(9, 0)) }) {
        CustomerEscrowMovementEntity m;
        m.id = at.toString(Qt::ISODate);
        m.date = at;
        list << m;
    }
    const auto groups = CustomerEscrowTabView::groupMovementsByMonth(list);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].first, QStringLiteral("EKIM 2026"));
    EXPECT_EQ(groups[1].first, QStringLiteral("AĞUSTOS 2026"));
    EXPECT_EQ(groups[2].first, QStringLiteral("EKIM 2025"));
    ASSERT_EQ(groups[0].second.size(), 2);
    // Inside a month the newest movement comes first as well: the 20th was added after the 1st and
    // still leads.
    EXPECT_EQ(groups[0].second[0].date.date(), QDate(2026, 10, 20));
}

// Common ground for the tab's widget tests. It adds a fixed customer, the mounted tab and
// shortcuts to its labels and intake dialog; the window, database, notices and click helpers come
// from the base fixture.
class CustomerEscrowTabTest : public test::HazelnutScreenTest
{
protected:
    // The id c1 is the key the tests use in SQL and repository calls, so it has to match the
    // customer that the base fixture's data belongs to. The phone is a parameter because it
    // decides whether a WhatsApp message can be offered.
    CustomerEntity farmer(const QString &phone = QStringLiteral("05321234567"))
    {
        CustomerEntity c;
        c.id = QStringLiteral("c1");
        c.name = QStringLiteral("ALİ YILMAZ");
        c.phone = phone;
        return c;
    }

    // Call this after the batches and balances a test needs are in place, and before any use of
    // `tab`. A customer with an empty id stands for the default farmer, so a customer passed in
    // must carry an id or it is silently replaced.
    void showTab(QSize size = { 1366, 768 }, const CustomerEntity &customer = {})
    {
        tab = new CustomerEscrowTabView(box(), customer.id.isEmpty() ? farmer() : customer);
        // The tab sits in an outer scroll area, which is what does the scrolling; the batch list
        // inside it is expected to take its full height.
        auto *scroll = KitScrollArea::vertical(tab, AppColors::pageBackground);
        mount(scroll, size);
    }

    QString figure(const QString &name, QWidget *in = nullptr) const
    {
        auto *label = (in ? in : static_cast<QWidget *>(tab))->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    EscrowIntakeDialog *openIntake()
    {
        click(tab->findChild<QPushButton *>(QStringLiteral("intakeButton")));
        // The cast is unchecked, so the object name must belong to an EscrowIntakeDialog. A null
        // result stays null through the cast, which is why callers assert on it before going on.
        return static_cast<EscrowIntakeDialog *>(form(QStringLiteral("escrowIntakeDialog")));
    }

    // Null until showTab() has run.
    CustomerEscrowTabView *tab = nullptr;
};

TEST_F(CustomerEscrowTabTest, AnEmptyAccountShowsZeroFiguresAndTheFirstIntake)
{
    showTab();
    EXPECT_EQ(figure(QStringLiteral("escrowRemaining")), QStringLiteral("0 kg"));
    EXPECT_EQ(figure(QStringLiteral("escrowRendiment")), QStringLiteral("50.0 R"));
    EXPECT_EQ(figure(QStringLiteral("escrowActive")), QStringLiteral("0 Parti"));
    // The movements are the segment shown at first; the batches have to be opened with segment1,
    // here and in the tests below.
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("movementsEmpty")), nullptr);
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    // The page behind a segment may not be there right after the click, so the test waits for its
    // widget before it reads on.
    ASSERT_TRUE(waitUntil([&] { return tab->findChild<QWidget *>(QStringLiteral("batchesEmpty")); }));
    EXPECT_EQ(tab->findChild<QPushButton *>(QStringLiteral("segment1"))->property("badge").toString(),
              QString());
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-empty"));
}

TEST_F(CustomerEscrowTabTest, TheSummaryTakesOneRowFromSixHundredTwentyPixels)
{
    // Set up as in the pure rule test: 1000 kg at 50 and 3000 kg at 54 give 4.000 kg and a
    // weighted 53.0 R.
    intake(1000, 50);
    intake(3000, 54);
    showTab();
    EXPECT_EQ(figure(QStringLiteral("escrowRemaining")), QStringLiteral("4.000 kg"));
    EXPECT_EQ(figure(QStringLiteral("escrowRendiment")), QStringLiteral("53.0 R"));
    // Checks both sides of the edge: at a tab width of 652 the summary is one row, at 651 it is
    // not. The screenshots are named after the width less 32, so 620 and 619.
    for (int width : { 620 + 32, 619 + 32 }) {
        for (int step = 0; step < 4 && tab->width() != width; ++step) {
            // The window is changed by the amount the tab is off. One pass may not land on the
            // exact width, so it is repeated up to four times, and the assertion after the loop
            // stops the test if the width was never reached.
            window->resize(window->width() + width - tab->width(), 768);
            processEvents();
        }
        ASSERT_EQ(tab->width(), width);
        EXPECT_EQ(tab->isSummaryOneRow(), width == 620 + 32) << width;
        grab(window.get(), window->size(), QStringLiteral("escrow-summary-%1").arg(width - 32));
    }
}

TEST_F(CustomerEscrowTabTest, IntakeChecksItsFieldsOnlyOnConfirm)
{
    struct Case
    {
        const char *gross, *sacks, *tarePerSack, *rendiment;
        QString grossError, rendimentError;
    };
    const QString range = QStringLiteral("Geçerli randıman (30-65) giriniz.");
    // Each row sits on an edge. A gross of 25 against 25 sacks at 1 kg is refused because gross
    // must exceed the tare, while 26 passes. A rendiment of 30 and of 65 is accepted, 29.9 and
    // 65.1 are not. Comma and point both work as the decimal sign here.
    const QList<Case> cases {
        { "", "0", "1.0", "50.0", "Brüt kilo zorunludur.", "" },
        { "abc", "0", "1.0", "", "Geçerli kilo giriniz.", "Randıman zorunludur." },
        { "25", "25", "1.0", "29.9", "Brüt kilo daradan (25 kg) büyük olmalıdır.", range },
        { "26", "25", "", "65.1", "", range },
        { "26", "25", "", "30", "", "" },
        { "1250,5", "2.5", "1.0", "65", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gross + std::string(" ") + c.rendiment);
        // The gross check needs the tare, so compute() runs first and its tareKg is handed on. The
        // last argument false selects tare per sack, where the total tare text before the
        // rendiment is not used.
        const auto f = EscrowIntakeDialog::compute(c.gross, c.sacks, c.tarePerSack, "", c.rendiment, false);
        // No error comes back as an empty optional. It is turned into a null QString, which Qt
        // compares as equal to the empty text in the table.
        EXPECT_EQ(EscrowIntakeDialog::grossError(c.gross, f.tareKg).value_or(QString()), c.grossError);
        EXPECT_EQ(EscrowIntakeDialog::rendimentError(c.rendiment).value_or(QString()), c.rendimentError);
    }
    // In total tare mode zero is a valid entry, unlike a missing or a negative one.
    EXPECT_EQ(EscrowIntakeDialog::totalTareError(""), QStringLiteral("Dara giriniz."));
    EXPECT_EQ(EscrowIntakeDialog::totalTareError("-1"), QStringLiteral("Geçerli dara giriniz."));
    EXPECT_EQ(EscrowIntakeDialog::totalTareError("0"), std::nullopt);
    // "2.5" sacks is no whole number: no sacks, so the net is the gross.
    const auto f = EscrowIntakeDialog::compute("1250,5", "2.5", "1.0", "", "52,4", false);
    EXPECT_EQ(f.sacks, 0);
    // With no sacks there is no tare, so all of the 1250.5 kg stays net.
    EXPECT_DOUBLE_EQ(f.netKg, 1250.5);
    EXPECT_DOUBLE_EQ(f.rendiment, 52.4);
    // An empty tare per sack is 1 kg a sack.
    EXPECT_DOUBLE_EQ(EscrowIntakeDialog::compute("100", "4", "", "", "50", false).netKg, 96.0);

    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("25"));
    // Gross and sacks are the fields typed here, and 25 sacks at 1 kg make a tare of 25 kg. The
    // gross is therefore equal to the tare and already wrong before the button is pressed.
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("25"));
    EXPECT_EQ(d->errorText(QStringLiteral("gross")), QString()); // not while typing
    click(d->confirmButton());
    EXPECT_EQ(d->errorText(QStringLiteral("gross")),
              QStringLiteral("Brüt kilo daradan (25 kg) büyük olmalıdır."));
    // The refused confirm must stop before the database: the error shows and no batch is stored.
    EXPECT_EQ(count(QStringLiteral("customer_hazelnut_escrow")), 0);
}

TEST_F(CustomerEscrowTabTest, IntakeShowsItsFiguresLiveAndStoresWhatItShowed)
{
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("ALİ YILMAZ adına emanet fındık kabulü.")));
    // Labels are printed per sack, so the option stays disabled until a sack count is entered, and
    // its text then carries that count.
    EXPECT_FALSE(d->labelsOption()->isEnabled());
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("1250,5"));
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("25"));
    type(d->lineField(QStringLiteral("rendiment")), QStringLiteral("52,4"));
    // The labels follow the typing with no confirm in between. Tare is 25 x 1 = 25 kg and net is
    // 1250.5 - 25 = 1225.5 kg.
    EXPECT_EQ(figure(QStringLiteral("tareLine"), d), QStringLiteral("Dara: 25 kg  (Brüt: 1.250,5 kg)"));
    EXPECT_EQ(figure(QStringLiteral("netLine"), d), QStringLiteral("1.225,5 kg"));
    EXPECT_EQ(figure(QStringLiteral("rendimentLine"), d), QStringLiteral("52.4 Randıman"));
    // Net converted to 50 rendiment: 1225.5 x 52.4 / 50 = 1284.324 kg.
    EXPECT_EQ(figure(QStringLiteral("equivalentLine"), d), QStringLiteral("1.284,324 kg"));
    EXPECT_TRUE(d->labelsOption()->isEnabled());
    EXPECT_EQ(d->labelsOption()->text(), QStringLiteral("Çuval Etiketlerini Yazdır (25 Adet Çuval)"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-intake"));

    // A total tare of 0 deducts nothing, and nothing is deducted for the sacks either.
    for (QToolButton *b : d->findChildren<QToolButton *>())
        if (b->toolTip() == QStringLiteral("Toplam Dara Moduna Geç"))
            click(b);
    ASSERT_TRUE(d->totalTareMode());
    // The 25 sacks are still entered at this point. If total tare mode also deducted them, the net
    // would stay at 1.225,5 kg.
    type(d->lineField(QStringLiteral("totalTare")), QStringLiteral("0"));
    EXPECT_EQ(figure(QStringLiteral("netLine"), d), QStringLiteral("1.250,5 kg"));
    d->receiptOption()->setChecked(false);
    d->labelsOption()->setChecked(false);
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    const Rows stored = rows(QStringLiteral(
            "SELECT net_kg, sack_count, rendiment, receipt_no FROM customer_hazelnut_escrow"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(row::real(stored[0], "net_kg"), 1250.5);
    EXPECT_DOUBLE_EQ(row::real(stored[0], "rendiment"), 52.4);
    const QString receipt = row::text(stored[0], "receipt_no");
    // No ticket number was typed, so the receipt number is a generated one with the EM- prefix.
    // Its value is read back from the row to build the expected notice.
    EXPECT_TRUE(receipt.startsWith(QStringLiteral("EM-"))) << receipt;
    EXPECT_EQ(notices(), QStringList { receipt + QStringLiteral(
                                 " fişiyle 1.250,5 kg emanet fındık kaydedildi ve yazdırıldı.") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("escrowIntakeDialog")); }));
    // The tab has to pick up the new batch by itself: nothing here reloads it after the dialog has
    // closed.
    ASSERT_TRUE(waitUntil([&] { return figure(QStringLiteral("escrowRemaining")) == QStringLiteral("1.250,5 kg"); }));
}

TEST_F(CustomerEscrowTabTest, AFailedPrintAfterTheIntakeWarnsAndNeverStoresTwice)
{
    // No printer and no print queue: both documents fail after the batch is stored.
    gateway.execute(QStringLiteral("ALTER TABLE print_jobs RENAME TO print_jobs_gone"));
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    // Both print options are left as the dialog sets them, so receipt and labels are both
    // attempted and the two failures end up in one notice.
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("500"));
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("10"));
    // The ticket number is trimmed and takes the place of a generated receipt number: the notice
    // below starts with K-77.
    type(d->lineField(QStringLiteral("ticket")), QStringLiteral("  K-77 "));
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }, 10000));
    EXPECT_TRUE(d == nullptr || d->hasCommitted());
    // Both failures share a single notice, joined by a bar. It must say that the batch was saved,
    // or the user would enter the same delivery again.
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("K-77 kaydedildi ancak yazdırma uyarısı: Makbuz: ")))
            << notices()[0];
    EXPECT_TRUE(notices()[0].contains(QStringLiteral(" | Etiket: "))) << notices()[0];
    // The dialog closes in spite of the print errors. Were it to stay open as if the save had
    // failed, a second confirm could store the batch twice; the single row checked next guards
    // against that.
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("escrowIntakeDialog")); }));
    EXPECT_EQ(count(QStringLiteral("customer_hazelnut_escrow")), 1);
}

TEST_F(CustomerEscrowTabTest, QuickWarehouseIsSelectedForTheIntake)
{
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    // A second dialog opens on top of the intake, which stays open and receives the new warehouse.
    click(d->quickAddButton());
    HazelnutFormDialog *quick = form(QStringLiteral("quickWarehouseDialog"));
    ASSERT_NE(quick, nullptr);
    click(quick->confirmButton()); // a blank name does nothing
    EXPECT_TRUE(formOpen(QStringLiteral("quickWarehouseDialog")));
    type(quick->lineField(QStringLiteral("name")), QStringLiteral(" Silo B "));
    click(quick->confirmButton());
    // Saving has to add the warehouse to the intake's choices and also select it. Waiting on the
    // current text covers both steps.
    ASSERT_TRUE(waitUntil([&] {
        return d->choice(QStringLiteral("warehouse"))->currentText().startsWith(QStringLiteral("Silo B"));
    }));
    EXPECT_EQ(d->choice(QStringLiteral("warehouse"))->currentText(), QStringLiteral("Silo B (Mevcut: 0 kg)"));
    // The lookup by the exact name Silo B also proves that the spaces around the typed name were
    // removed before storing.
    const Rows stored = rows(QStringLiteral("SELECT capacity_kg FROM warehouses WHERE name = 'Silo B'"));
    ASSERT_EQ(stored.size(), 1u);
    // The dialog was given nothing but a name, so 50000 is the capacity stored when the user
    // enters none.
    EXPECT_DOUBLE_EQ(row::real(stored[0], "capacity_kg"), 50000);
}

TEST_F(CustomerEscrowTabTest, BatchCardsListEveryBatchWithoutScrollingOfTheirOwn)
{
    intake(1000, 50);
    const auto second = intake(2000, 54);
    // A partial cut: it adds a movement but leaves the second batch open, so the badge still reads
    // 2 Aktif with no total.
    repo.cutEscrowPrice(second.id, 130, 400, QStringLiteral("ACCOUNT_CREDIT"),
                        QStringLiteral("ALİ YILMAZ"), std::nullopt);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    EXPECT_EQ(list->model()->rowCount(), 2);
    // The list is as tall as its content asks for. If it were shorter it would get a scroll bar of
    // its own inside the tab's scroll area.
    EXPECT_EQ(list->height(), list->sizeHint().height());
    EXPECT_EQ(tab->findChild<QPushButton *>(QStringLiteral("segment1"))->property("badge").toString(),
              QStringLiteral("2 Aktif"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-batches"));
    click(tab->findChild<QPushButton *>(QStringLiteral("segment0")));
    ASSERT_TRUE(waitUntil([&] { return tab->movementList() != nullptr; }));
    // The clock is not moved between the calls, so the two intakes and the cut fall under the same
    // month title.
    EXPECT_EQ(tab->movementList()->model()->rowCount(), 4); // one month title, three movements
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-movements"));
}

TEST(PriceCutRules, AmountsPricesAndTheStartingSettlement)
{
    // The limit is the 600 kg left in escrow with a tolerance of 0.001 kg for rounding: 600,001
    // passes and 600.002 does not. NaN needs care, because comparing it with zero or with the
    // limit is false either way.
    const QList<std::tuple<QString, std::optional<QString>>> kgs {
        { "", QStringLiteral("Miktar giriniz.") },
        { "0", QStringLiteral("Geçerli kilo giriniz.") },
        { "NaN", QStringLiteral("Geçerli kilo giriniz.") },
        { "600,001", std::nullopt }, // remaining + 0.001
        { "600.002", QStringLiteral("Kalan emanetten (600 kg) fazla olamaz.") },
    };
    for (const auto &[text, expected] : kgs)
        EXPECT_EQ(PriceCutDialog::kgError(text, 600), expected) << text.toStdString();
    EXPECT_EQ(PriceCutDialog::priceError(""), QStringLiteral("Fiyat giriniz."));
    EXPECT_EQ(PriceCutDialog::priceError("0"), QStringLiteral("Geçerli fiyat giriniz."));
    EXPECT_EQ(PriceCutDialog::priceError("-1"), QStringLiteral("Tutar eksi olamaz."));
    // Prices are stricter than quantities: a point is a thousands separator and nothing else.
    // Reading 130.5 leniently could turn it into 1305, so it is refused with a hint to use the
    // comma.
    EXPECT_EQ(PriceCutDialog::priceError("130.5"),
              QStringLiteral("Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın "
                             "(örn. 1.250,50)."));
    EXPECT_EQ(PriceCutDialog::priceError("130,5"), std::nullopt);
    // A negative balance is debt. One kuruş of it is still treated as settled, and from two kuruş
    // on the dialog starts with offsetting the debt.
    EXPECT_EQ(PriceCutDialog::initialSettlement(-0.01), QStringLiteral("ACCOUNT_CREDIT"));
    EXPECT_EQ(PriceCutDialog::initialSettlement(-0.02), QStringLiteral("OFFSET_DEBT"));
}

TEST_F(CustomerEscrowTabTest, APriceCutAgainstTheDebtLowersItAndClosesTheDialog)
{
    // The debt must be in place before the dialog opens, since the balance decides which
    // settlement is preselected.
    gateway.execute(QStringLiteral("UPDATE customers SET balance = -5000 WHERE id = 'c1'"));
    intake(1000, 52);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    const QModelIndex first = list->model()->index(0, 0);
    // The card's buttons are painted and not widgets, so there is nothing to find by name. The
    // delegate is asked for the rectangle, given the row's place in the viewport and the batch.
    const QRect cut = EscrowBatchDelegate::actionRect(
            list->visualRect(first), repo.getCustomerEscrows(QStringLiteral("c1")).at(0),
            EscrowBatchDelegate::Cut);
    ASSERT_FALSE(cut.isEmpty());
    // The click goes to the viewport, as both visualRect() and the rectangle derived from it are
    // in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cut.center());
    auto *d = static_cast<PriceCutDialog *>(form(QStringLiteral("priceCutDialog")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->settlementType(), QStringLiteral("OFFSET_DEBT"));
    // The quantity starts as everything left in the batch, written with a point. The test then
    // lowers it to 600 to make a partial cut.
    EXPECT_EQ(d->lineField(QStringLiteral("kg"))->text(), QStringLiteral("1000.0"));
    type(d->lineField(QStringLiteral("kg")), QStringLiteral("600"));
    // The base price is for 50 rendiment: 130 x 52 / 50 = 135.20 per kg, and 600 x 135.20 =
    // 81.120,00. The price field is not touched, so the 130 is what the dialog filled in.
    EXPECT_EQ(figure(QStringLiteral("unitPrice"), d), QStringLiteral("135.20 ₺/kg"));
    EXPECT_EQ(figure(QStringLiteral("cutTotal"), d), QStringLiteral("₺81.120,00"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-price-cut"));
    d->printOption()->setChecked(false);
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("600 kg fındık için ₺81.120,00 tutarında fiyat kesildi.") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("priceCutDialog")); }));
    // The whole amount is booked on the account: -5000 + 81120 = 76120. What exceeds the debt
    // becomes credit here, whereas a bulk cut pays the excess out in cash.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 76120.0);
    EXPECT_EQ(count(QStringLiteral("hazelnut_price_cuts")), 1);
    const Rows audit = rows(QStringLiteral("SELECT entity_id, new_value, notes FROM audit_events "
                                           "WHERE event_type = 'hazelnut_price_cut'"));
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(row::text(audit[0], "entity_id"), QStringLiteral("c1"));
    // The audit text has its own format, with a decimal point and no thousands separator, unlike
    // the notice shown to the user. The entity is the customer and not the batch.
    EXPECT_EQ(row::text(audit[0], "new_value"), QStringLiteral("₺81120.00"));
    EXPECT_EQ(row::text(audit[0], "notes"),
              QStringLiteral("Fındık Fiyat Kesimi: ALİ YILMAZ (600.0 kg, Borca Mahsup)"));
}

// The refusal of a money move, as the screens show it: the denial naming the action.
class CustomerEscrowRefusalTest : public CustomerEscrowTabTest
{
protected:
    // Signed in as `user` now; the container reads it again at once.
    void signIn(std::optional<AuthUser> user)
    {
        *m_user = std::move(user);
        // Changing the value behind m_user is not noticed by the container. Invalidating the
        // provider makes it run the override again and read the new user.
        box().invalidate(currentUserProvider);
        processEvents();
    }

    // Waits for the denial and returns its message, or an empty text if none turns up, so that the
    // caller's comparison fails.
    QString denial()
    {
        PermissionDeniedDialog *found = nullptr;
        waitUntil([&] {
            // The pointer is cleared on each poll, since a dialog found earlier may be gone by
            // now. One whose overlay is already finishing is skipped too, or a denial just
            // dismissed could pass for a new one.
            found = nullptr;
            for (PermissionDeniedDialog *d : window->findChildren<PermissionDeniedDialog *>())
                if (d->isVisible() && !HostOverlay::containing(d)->isFinishing())
                    found = d;
            return found != nullptr;
        });
        return found ? found->message() : QString();
    }

    // Dismisses the denials through their overlays and waits until the widgets are really
    // destroyed, not just hidden. After that a later denial() can only find a fresh one.
    void closeDenial()
    {
        for (PermissionDeniedDialog *d : window->findChildren<PermissionDeniedDialog *>())
            HostOverlay::containing(d)->reject();
        EXPECT_TRUE(waitUntil([&] {
            return window->findChildren<PermissionDeniedDialog *>().isEmpty();
        }));
    }

    void SetUp() override
    {
        CustomerEscrowTabTest::SetUp();
        // The lambda captures the shared pointer and not the user in it, so each run of the
        // provider hands out a copy of whoever is signed in at that moment.
        m_extraOverrides.push_back(currentUserProvider.overrideWith([user = m_user](Ref &) {
            return std::make_shared<std::optional<AuthUser>>(*user);
        }));
    }

    // Starts as staff, a role that may neither cut a price nor pay an advance. Tests that need
    // those rights call signIn() first.
    std::shared_ptr<std::optional<AuthUser>> m_user
            = std::make_shared<std::optional<AuthUser>>(test::roleUser(UserRole::staff));
};

TEST_F(CustomerEscrowRefusalTest, WhoMayNotRecordMoneyGetsTheDenialInsteadOfTheDialogs)
{
    intake(1000, 52);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    const QRect cut = EscrowBatchDelegate::actionRect(
            list->visualRect(list->model()->index(0, 0)),
            repo.getCustomerEscrows(QStringLiteral("c1")).at(0), EscrowBatchDelegate::Cut);
    // Taken after the intake and once the tab is up, so that any difference at the end comes from
    // one of the two refused actions.
    const auto before = footprint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cut.center());
    EXPECT_EQ(denial(), PermissionGuard::denialMessage(QStringLiteral("Fiyat Kesimi Yetkisi")));
    EXPECT_FALSE(formOpen(QStringLiteral("priceCutDialog")));
    grab(window.get(), { 1366, 768 }, QStringLiteral("price-cut-refused"));
    // The first denial has to be gone before the advance button is pressed, otherwise the next
    // check might read the old dialog.
    closeDenial();

    click(tab->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    EXPECT_EQ(denial(), PermissionGuard::denialMessage(QStringLiteral("Avans Ödemesi Yetkisi")));
    EXPECT_FALSE(formOpen(QStringLiteral("advanceDialog")));
    EXPECT_EQ(footprint(), before);
    // A refusal leaves no audit entry either; the log holds actions that took place.
    EXPECT_EQ(count(QStringLiteral("audit_events")), 0);
}

// Signed in as someone else while the dialog was open: the write itself is refused, the denial
// shows and nothing is stored.
TEST_F(CustomerEscrowRefusalTest, AUserChangedWhileTheDialogWasOpenIsRefusedAtTheWrite)
{
    // The cashier may open the advance dialog, so the check at the button passes and the one at
    // the write is what this test reaches.
    signIn(test::roleUser(UserRole::cashier));
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    auto *d = static_cast<AdvanceDialog *>(form(QStringLiteral("advanceDialog")));
    ASSERT_NE(d, nullptr);
    type(d->lineField(QStringLiteral("amount")), QStringLiteral("2500"));
    d->printOption()->setChecked(false);
    const auto before = footprint();
    // An explicit permission list narrows the role: this user is still a cashier, but with nothing
    // beyond viewing customers the advance is refused.
    signIn(test::roleUser(UserRole::cashier, QStringList { QStringLiteral("customers:view") }));
    click(d->confirmButton());
    // The message is the same as at the button, so the user cannot tell from it which of the two
    // checks refused.
    EXPECT_EQ(denial(), PermissionGuard::denialMessage(QStringLiteral("Avans Ödemesi Yetkisi")));
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(count(QStringLiteral("audit_events")), 0);

    // Back to the cashier: the same dialog stores the advance with its audit entry.
    closeDenial();
    signIn(test::roleUser(UserRole::cashier));
    // The pointer is used again because the refusal kept the dialog open with its input. The 2500
    // typed earlier is what gets stored now, in a single audit entry.
    click(d->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("advanceDialog")); }));
    const Rows audit = rows(QStringLiteral("SELECT entity_id, new_value, notes FROM audit_events "
                                           "WHERE event_type = 'hazelnut_advance'"));
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(row::text(audit[0], "new_value"), QStringLiteral("Borç: ₺2500.00"));
    EXPECT_EQ(row::text(audit[0], "notes"), QStringLiteral("Fındık Avansı: ALİ YILMAZ (cash)"));
}

// The card's icon buttons are painted, so their tooltips come from the delegate: a real tooltip
// event over each button, and none between them.
TEST_F(CustomerEscrowTabTest, TheBatchCardsPaintedButtonsNameWhatTheyDo)
{
    // The batch needs sacks, because the label button's tooltip names their number and is absent
    // when there are none.
    repo.addEscrowBatch(QStringLiteral("c1"), WarehouseEntity::kMainId, 1000, 12, 0.5, 1.0, 52,
                        std::nullopt, std::nullopt);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    const QRect card = list->visualRect(list->model()->index(0, 0));
    const CustomerHazelnutEscrowEntity batch = repo.getCustomerEscrows(QStringLiteral("c1")).at(0);
    ASSERT_EQ(batch.sackCount, 12);
    const auto tipAt = [&](const QPoint &pos) {
        // QHelpEvent wants the position twice, in the widget's own coordinates and in global ones.
        // It is sent directly, so the tooltip can be read at once without waiting for the hover
        // delay.
        QHelpEvent event(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(list->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString labels = QStringLiteral("12 Adet Çuval Etiketi Yazdır");
    const std::vector<std::pair<EscrowBatchDelegate::Action, QString>> buttons {
        { EscrowBatchDelegate::WhatsApp, QStringLiteral("WhatsApp ile Makbuz Gönder") },
        { EscrowBatchDelegate::Print, QStringLiteral("Emanet Makbuzu Yazdır") },
        { EscrowBatchDelegate::Labels, labels },
    };
    for (const auto &[action, text] : buttons) {
        const QRect button = EscrowBatchDelegate::actionRect(card, batch, action);
        ASSERT_FALSE(button.isEmpty()) << text.toStdString();
        EXPECT_EQ(tipAt(button.center()), text);
    }
    const QRect print = EscrowBatchDelegate::actionRect(card, batch, EscrowBatchDelegate::Print);
    // These checks ask the delegate itself and involve no visible tooltip. The first point lies 4
    // pixels left of the print button, in the gap between buttons, the second on the body of the
    // card.
    EXPECT_EQ(EscrowBatchDelegate::actionToolTip(card, batch, print.topLeft() - QPoint(4, 0)), QString());
    EXPECT_EQ(EscrowBatchDelegate::actionToolTip(card, batch, card.topLeft() + QPoint(20, 20)), QString());
    CustomerHazelnutEscrowEntity noSacks = batch;
    noSacks.sackCount = 0;
    // The rectangle is computed from the batch with sacks and the tooltip asked for the one
    // without. The pointer is thus exactly where the label button would be, and still there must
    // be no text.
    EXPECT_EQ(EscrowBatchDelegate::actionToolTip(
                      card, noSacks, EscrowBatchDelegate::actionRect(card, batch, EscrowBatchDelegate::Labels).center()),
              QString());
}

TEST(AdvanceRules, OnlyTheAmountIsChecked)
{
    // Kept in a variable because three different inputs end in it: plain letters, NaN and Infinity
    // are all refused as characters, before any number is made of them.
    const QString kCharacters = QStringLiteral(
            "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
            "1.250,50).");
    // The order of the checks shows in the messages: a blank text is missing, a zero is invalid, a
    // minus has its own wording. Spaces around the amount are ignored, 2.500 is read with its
    // point as a thousands separator, and a third decimal is refused instead of rounded.
    const std::vector<std::pair<QString, std::optional<QString>>> amounts {
        { "", QStringLiteral("Tutar zorunludur.") },
        { "   ", QStringLiteral("Tutar zorunludur.") },
        { "0", QStringLiteral("Geçerli tutar giriniz.") },
        { "abc", kCharacters },
        { "NaN", kCharacters },
        { "Infinity", kCharacters },
        { "-5", QStringLiteral("Tutar eksi olamaz.") },
        { " 0.01 ",
          QStringLiteral("Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. "
                         "1.250,50).") },
        { "2500,755", QStringLiteral("Virgülden sonra en fazla iki hane (kuruş) yazılabilir.") },
        { "2500,75", std::nullopt },
        { "2.500", std::nullopt },
        { " 0,01 ", std::nullopt },
    };
    for (const auto &[text, expected] : amounts)
        EXPECT_EQ(AdvanceDialog::amountError(text), expected) << text.toStdString();
    // The promised quantity is optional, so an unreadable text gives no value where the amount
    // would give an error. It can never block the advance.
    EXPECT_EQ(AdvanceDialog::commitment(QStringLiteral("1000,5")), 1000.5);
    EXPECT_EQ(AdvanceDialog::commitment(QStringLiteral("bir ton")), std::nullopt);
    EXPECT_EQ(AdvanceDialog::commitment(QString()), std::nullopt);
    EXPECT_EQ(AdvanceDialog::commitment(QStringLiteral("NaN")), std::nullopt);
}

TEST_F(CustomerEscrowTabTest, AnAdvanceGoesOnTheAccountAsDebtOnce)
{
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    auto *d = static_cast<AdvanceDialog *>(form(QStringLiteral("advanceDialog")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lineField(QStringLiteral("season"))->text(), QStringLiteral("2026 Hasat Dönemi"));
    EXPECT_EQ(d->paymentMethod(), QStringLiteral("cash"));
    EXPECT_TRUE(d->printOption()->isChecked());
    EXPECT_TRUE(d->whatsappOption()->isEnabled());
    // The message to the farmer has to be chosen by the user, although the phone number makes it
    // possible. Printing is on from the start.
    EXPECT_FALSE(d->whatsappOption()->isChecked());
    const auto before = footprint();
    click(d->confirmButton());
    EXPECT_EQ(d->errorText(QStringLiteral("amount")), QStringLiteral("Tutar zorunludur."));
    type(d->lineField(QStringLiteral("amount")), QStringLiteral("0"));
    click(d->confirmButton());
    EXPECT_EQ(d->errorText(QStringLiteral("amount")), QStringLiteral("Geçerli tutar giriniz."));
    // Two confirms were refused, one for a missing and one for a zero amount, and neither may
    // leave a trace.
    EXPECT_EQ(footprint(), before);
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-advance"));

    type(d->lineField(QStringLiteral("amount")), QStringLiteral("2500,75"));
    // An unreadable quantity and a cleared season go along with a valid amount, to show that
    // neither holds up the save.
    type(d->lineField(QStringLiteral("kg")), QStringLiteral("bir ton"));
    d->lineField(QStringLiteral("season"))->clear();
    click(d->bankOption());
    d->printOption()->setChecked(false);
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("ALİ YILMAZ adına ₺2.500,75 tutarında fındık avansı kaydedildi.") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("advanceDialog")); }));
    // An advance is money the farmer owes, so it lowers the balance: 0 - 2500.75.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), -2500.75);
    const Rows stored = rows(QStringLiteral("SELECT payment_method, description, metadata FROM financial_transactions"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(row::text(stored[0], "payment_method"), QStringLiteral("bank"));
    EXPECT_EQ(row::text(stored[0], "description"), QStringLiteral("Fındık Karşılığı Hasat Avansı"));
    const Json metadata = Json::parse(row::text(stored[0], "metadata").toStdString());
    // The cleared season is stored as it was left and not replaced by the suggested one. The
    // quantity that could not be read is stored as 0.
    EXPECT_EQ(metadata["season"], "");
    EXPECT_EQ(metadata["commitment_kg"], 0.0);
}

TEST_F(CustomerEscrowTabTest, AFarmerWithoutPhoneCannotTickTheAdvanceText)
{
    // A phone of nothing but spaces counts as no number. The customer still has the id c1, so
    // showTab() does not swap in the default farmer.
    CustomerEntity noPhone = farmer(QStringLiteral("  "));
    showTab({ 1366, 768 }, noPhone);
    click(tab->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    auto *d = static_cast<AdvanceDialog *>(form(QStringLiteral("advanceDialog")));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->whatsappOption()->isEnabled());
    EXPECT_EQ(d->whatsappOption()->text(), QStringLiteral("WhatsApp ile Gönder (Numara Yok)"));
}

TEST(EscrowMovementLines, EachKindShowsItsOwnFigures)
{
    CustomerEscrowMovementEntity in;
    in.type = CustomerEscrowMovementType::escrowIn;
    in.escrowId = QStringLiteral("b1");
    in.kg = 1225.5;
    in.rendiment = 52.4;
    in.runningBalanceKg = 1225.5;
    in.receiptNo = QStringLiteral("EM-1");
    in.warehouseName = QStringLiteral("Silo 1");
    in.grossKg = 1250.5;
    in.sackCount = 25;
    in.tareKg = 25;
    in.notes = QStringLiteral("  kuru  ");
    // Puts the lines into one text, so a single comparison covers their order, labels and values
    // as well as any line too many. A line with an empty label is a divider and shows as a dash.
    const auto joined = [](const QList<EscrowMovementDialog::Line> &lines) {
        QStringList t;
        for (const auto &l : lines)
            t << (l.label.isEmpty() ? QStringLiteral("—") : l.label + QLatin1Char('=') + l.value);
        return t.join(u'|');
    };
    // The net quantity is an entry into escrow and carries a plus sign: 1250.5 - 25 = 1225.5.
    // Notes lose the spaces around them.
    EXPECT_EQ(joined(EscrowMovementDialog::lines(in, QStringLiteral("ALİ"))),
              QStringLiteral("Müşteri=ALİ|Fiş / Parti No=EM-1|Depo=Silo 1|Randıman=52.4 R|Brüt Kilo=1.250,5 kg|"
                             "Çuval Sayısı=25 Adet|Dara=25 kg|Net Emanet Kilo=+1.225,5 kg|—|"
                             "İşlem Sonrası Kalan Emanet=1.225,5 kg|Notlar=kuru"));
    // Rebuilds a batch from the movement, for printing its papers again. The id comes from
    // escrowId, and since the movement was given a warehouse name but no id, the record falls back
    // to default.
    const auto batch = EscrowMovementDialog::batchRecord(in);
    EXPECT_EQ(batch.id, QStringLiteral("b1"));
    EXPECT_EQ(batch.warehouseId, QStringLiteral("default"));
    EXPECT_EQ(batch.sackCount, 25);
    EXPECT_DOUBLE_EQ(batch.grossKg, 1250.5);

    CustomerEscrowMovementEntity cut;
    cut.type = CustomerEscrowMovementType::priceCut;
    cut.id = QStringLiteral("cut1");
    cut.kg = 600;
    cut.rendiment = 52;
    // A rounding remainder just below zero. It must be shown as 0 kg, not as a negative balance.
    cut.runningBalanceKg = -0.004;
    cut.basePrice50 = 130;
    cut.effectivePrice = 135.2;
    cut.totalAmount = 81120;
    cut.settlementType = QStringLiteral("BARTER");
    // Receipt, warehouse, gross, sacks and tare are unset on this movement, and their lines are
    // left out instead of being shown empty. The price fits the rule: 130 x 52 / 50 = 135,2, times
    // 600 = 81.120. A settlement type of BARTER is labelled Cariye Alacak.
    EXPECT_EQ(joined(EscrowMovementDialog::lines(cut, QStringLiteral("ALİ"))),
              QStringLiteral("Müşteri=ALİ|Randıman=52.0 R|Kesilen Miktar=-600 kg|50 Randıman Taban Fiyat=₺130 / kg|"
                             "Net Randımanlı Fiyat=₺135,2 / kg|Toplam Kesim Tutarı=₺81.120|"
                             "Ödeme / Tahsilat Tipi=Cariye Alacak|—|İşlem Sonrası Kalan Emanet=0 kg"));
    const auto record = EscrowMovementDialog::cutRecord(cut);
    EXPECT_EQ(record.id, QStringLiteral("cut1"));
    EXPECT_DOUBLE_EQ(record.cutKg, 600);
    EXPECT_DOUBLE_EQ(EscrowMovementDialog::batchRecord(cut).grossKg, 600); // no gross: the cut's kilograms
    EXPECT_EQ(EscrowMovementDialog::settlementLabel(QStringLiteral("OFFSET_DEBT")), QStringLiteral("Borca Mahsup"));
    EXPECT_EQ(EscrowMovementDialog::settlementLabel(QStringLiteral("CASH_PAID")), QStringLiteral("Kasadan Nakit Ödeme"));
}

TEST_F(CustomerEscrowTabTest, AMovementOpensItsPapersAgainWithoutChangingAnything)
{
    repo.addEscrowBatch(QStringLiteral("c1"), WarehouseEntity::kMainId, 500, 10, 0, 1.0, 52, QStringLiteral("K-9"),
                        std::nullopt);
    showTab();
    ASSERT_TRUE(waitUntil([&] { return tab->movementList() != nullptr; }));
    EscrowContentList *list = tab->movementList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // Row 0 is the month title, so the movement is in row 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    HazelnutFormDialog *d = form(QStringLiteral("movementDetailDialog"));
    ASSERT_NE(d, nullptr);
    // 500 kg gross less 10 sacks at 1 kg each leaves 490 kg.
    EXPECT_EQ(figure(QStringLiteral("line:Net Emanet Kilo"), d), QStringLiteral("+490 kg"));
    EXPECT_EQ(figure(QStringLiteral("line:Çuval Sayısı"), d), QStringLiteral("10 Adet"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-movement-intake"));
    // The two counters are kept apart on purpose: reprinting adds a print job, while footprint()
    // must stay the same to the end.
    const auto before = footprint();
    const qint64 jobs = count(QStringLiteral("print_jobs"));
    click(d->findChild<QPushButton *>(QStringLiteral("printButton")));
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Emanet teslim makbuzu yazıcıya gönderildi.") });
    EXPECT_EQ(count(QStringLiteral("print_jobs")), jobs + 1);
    // Moves on from the first notice. Without this the next wait would be met at once by the old
    // text and the label error would not be checked.
    window->showNext();
    // This shop has no label printer: the failure is told and the dialog stays.
    click(d->findChild<QPushButton *>(QStringLiteral("labelsButton")));
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Etiket yazdırma hatası: "))) << notices()[0];
    EXPECT_EQ(footprint(), before);
    EXPECT_TRUE(formOpen(QStringLiteral("movementDetailDialog")));
    click(d->findChild<QPushButton *>(QStringLiteral("closeButton")));
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("movementDetailDialog")); }));
}

// An uncut batch taken in on the given day of September 2026. The id is replaced by a short one
// because, with no receipt number set, the preview names the batch after its id.
CustomerHazelnutEscrowEntity heldSince(int day, double kg, double rendiment)
{
    CustomerHazelnutEscrowEntity b = batchOf(kg, kg, rendiment);
    b.id = QStringLiteral("batch%1").arg(day);
    b.createdAt = QDateTime(QDate(2026, 9, day), QTime(9, 0));
    return b;
}

TEST(BulkPriceCutRules, TheQuantityFallsOnTheOldestBatchesFirst)
{
    // Handed over newest first, as the tab lists them.
    const auto batches = BulkPriceCutDialog::oldestFirst(
            { heldSince(3, 100, 60), heldSince(2, 100, 55), heldSince(1, 100, 50) });
    // The arguments after the batches are the quantity, the base price, a rendiment to fall back
    // on and the customer's balance, where a negative balance is debt.
    const auto p = BulkPriceCutDialog::preview(batches, 150, 130, 55, -5000);
    // 150 kg take all 100 kg of the first day and 50 kg of the second. The third batch is not
    // reached and gets no row.
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].receipt, QStringLiteral("Parti-batch1"));
    EXPECT_DOUBLE_EQ(p.rows[0].kg, 100);
    // Each batch is priced by its own rendiment: 100 x 130 x 50 / 50 = 13000, and 50 x 130 x 55 /
    // 50 = 7150.
    EXPECT_EQ(NumberFormatting::toTurkishCurrency(p.rows[0].total), QStringLiteral("₺13.000,00"));
    EXPECT_DOUBLE_EQ(p.rows[1].kg, 50);
    EXPECT_EQ(NumberFormatting::toTurkishCurrency(p.rows[1].total), QStringLiteral("₺7.150,00"));
    // Both averages are weighted by the kilograms cut: (100 x 50 + 50 x 55) / 150 = 51.7 and 20150
    // / 150 = 134.33.
    EXPECT_EQ(fixedDecimals(p.averageRendiment, 1), QStringLiteral("51.7"));
    EXPECT_EQ(fixedDecimals(p.averagePrice, 2), QStringLiteral("134.33"));
    EXPECT_DOUBLE_EQ(p.total, 20150);
    // The debt is paid first and the rest goes out in cash: 20150 - 5000 = 15150.
    EXPECT_DOUBLE_EQ(p.debtOffset, 5000);
    EXPECT_DOUBLE_EQ(p.cashPaid, 15150);

    // With a debt larger than the cut the offset stops at the total of 20150, and the cash part is
    // 0, never negative.
    const auto bigDebt = BulkPriceCutDialog::preview(batches, 150, 130, 55, -30000);
    EXPECT_DOUBLE_EQ(bigDebt.debtOffset, 20150);
    EXPECT_DOUBLE_EQ(bigDebt.cashPaid, 0);
    // A quantity of 0 gives no rows to average over. The fallback rendiment and the plain base
    // price are shown, which avoids dividing by zero.
    const auto none = BulkPriceCutDialog::preview(batches, 0, 130, 55, -0.01);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_DOUBLE_EQ(none.averageRendiment, 55);
    EXPECT_DOUBLE_EQ(none.averagePrice, 130);
    EXPECT_DOUBLE_EQ(none.total, 0);
    EXPECT_DOUBLE_EQ(none.debtOffset, 0);
    EXPECT_EQ(BulkPriceCutDialog::preview(batches, 80, 130, 55, 0).rows.size(), 1);

    HazelnutPriceCutEntity first, second;
    first.cutKg = 100;
    second.cutKg = 50;
    // Counts back from the 150 kg left after both cuts: the second statement shows 150, and the
    // first shows 150 + 50 = 200.
    EXPECT_EQ(BulkPriceCutDialog::remainingAfterEach({ first, second }, 150), (QList<double> { 200, 150 }));
}

TEST_F(CustomerEscrowTabTest, ABulkCutPaysTheDebtFirstAndPrintsOneStatementPerBatch)
{
    gateway.execute(QStringLiteral("UPDATE customers SET balance = -5000 WHERE id = 'c1'"));
    intake(100, 50);
    // The clock moves on a minute between the intakes, so the batches have different times and
    // oldest first has just one possible outcome.
    m_clock->advanceMs(60000);
    intake(100, 55);
    m_clock->advanceMs(60000);
    intake(100, 60);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("bulkCutButton")));
    auto *d = static_cast<BulkPriceCutDialog *>(form(QStringLiteral("bulkPriceCutDialog")));
    ASSERT_NE(d, nullptr);
    // The dialog starts with the sum over the three batches, and the debt is shown as a positive
    // amount.
    EXPECT_EQ(d->lineField(QStringLiteral("kg"))->text(), QStringLiteral("300.0"));
    EXPECT_EQ(d->settlementType(), QStringLiteral("OFFSET_DEBT"));
    EXPECT_EQ(figure(QStringLiteral("customerDebt"), d), QStringLiteral("₺5.000,00"));
    type(d->lineField(QStringLiteral("kg")), QStringLiteral("150"));
    EXPECT_EQ(figure(QStringLiteral("averageLabel"), d), QStringLiteral("51.7 R Ortalama Fiyat:"));
    EXPECT_EQ(figure(QStringLiteral("averagePrice"), d), QStringLiteral("134.33 ₺/kg"));
    EXPECT_EQ(figure(QStringLiteral("bulkTotal"), d), QStringLiteral("₺20.150,00"));
    EXPECT_EQ(figure(QStringLiteral("OFFSET_DEBT:subtitle"), d),
              QStringLiteral("Borç Mahsubu: ₺5.000,00 | Kasadan Çıkan Nakit: ₺15.150,00"));
    // The second batch contributes the 50 kg still needed after the first has been used up.
    EXPECT_TRUE(figure(QStringLiteral("distributionLines"), d).contains(QStringLiteral("(50.0 kg, 55.0 R)")));
    EXPECT_FALSE(d->findChild<QWidget *>(QStringLiteral("distribution"))->isHidden());
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-bulk-cut"));

    // The preview stops at the 300 kg there are: 13000 + 14300 + 15600 = 42.900,00. That the
    // quantity is too large is reported on confirm and not while typing.
    type(d->lineField(QStringLiteral("kg")), QStringLiteral("300,01"));
    EXPECT_EQ(figure(QStringLiteral("bulkTotal"), d), QStringLiteral("₺42.900,00"));
    type(d->lineField(QStringLiteral("price")), QString());
    const auto before = footprint();
    // Both fields are wrong at this point, and one confirm must mark both of them.
    click(d->confirmButton());
    EXPECT_EQ(d->errorText(QStringLiteral("kg")), QStringLiteral("Kalan emanetten (300 kg) fazla olamaz."));
    EXPECT_EQ(d->errorText(QStringLiteral("price")), QStringLiteral("Fiyat giriniz."));
    EXPECT_EQ(footprint(), before);

    type(d->lineField(QStringLiteral("kg")), QStringLiteral("150"));
    type(d->lineField(QStringLiteral("price")), QStringLiteral("130"));
    d->whatsappOption()->setChecked(false);
    const qint64 jobs = count(QStringLiteral("print_jobs"));
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("150 kg fındık başarıyla kesildi. Toplam Tutar: ₺20.150,00") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("bulkPriceCutDialog")); }));
    EXPECT_EQ(count(QStringLiteral("hazelnut_price_cuts")), 2);
    // The offset of 5000 clears the debt. The remaining 15150 is paid in cash and so does not
    // appear on the account.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 0.0);
    // One statement for each batch cut, so that the papers add up to the money paid.
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("print_jobs")) == jobs + 2; }));
}

// The farmer's texts through the real outbox to the loopback cloud.
class EscrowWhatsappTest : public CustomerEscrowTabTest
{
protected:
    void closeDenial()
    {
        for (PermissionDeniedDialog *d : window->findChildren<PermissionDeniedDialog *>())
            HostOverlay::containing(d)->reject();
        EXPECT_TRUE(waitUntil([&] {
            return window->findChildren<PermissionDeniedDialog *>().isEmpty();
        }));
    }

    void SetUp() override
    {
        CustomerEscrowTabTest::SetUp();
        ASSERT_TRUE(cloud.running());
        // The real outbox is kept and just pointed at the test cloud, so the tests see the request
        // bodies that would leave the program.
        m_extraOverrides.push_back(whatsappNotificationOutboxProvider.overrideWithValue(
                std::make_shared<WhatsappNotificationOutbox>(cloud.api, prefs.get())));
    }

    // Returns the message bodies received so far, in the order in which the cloud lists its calls.
    // The cloud is asked again on each call, so it can be polled inside waitUntil().
    std::vector<Json> sent()
    {
        std::vector<Json> bodies;
        for (const auto &call : cloud.received(test::kWhatsappPath))
            bodies.push_back(call.body);
        return bodies;
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    test::NotificationCloud cloud;
};

TEST_F(EscrowWhatsappTest, TheAdvanceAndEveryCutOfABulkCutReachTheFarmer)
{
    intake(100, 50);
    // The time difference settles which batch is cut first, and with it which of the two messages
    // below holds 13.000 and which 7.150.
    m_clock->advanceMs(60000);
    intake(100, 55);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("advanceButton")));
    auto *advance = static_cast<AdvanceDialog *>(form(QStringLiteral("advanceDialog")));
    ASSERT_NE(advance, nullptr);
    type(advance->lineField(QStringLiteral("amount")), QStringLiteral("2500,75"));
    advance->printOption()->setChecked(false);
    advance->whatsappOption()->setChecked(true);
    click(advance->confirmButton());
    // Waits for the message itself and not for the notice, as what is being tested is its arrival
    // at the cloud.
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 1; }, 20000));
    EXPECT_EQ(json::text(sent()[0], "event_key"), QStringLiteral("debt_created"));
    EXPECT_EQ(json::text(sent()[0], "recipient"), QStringLiteral("05321234567"));
    EXPECT_TRUE(json::text(sent()[0], "fallback_body").contains(QStringLiteral("2.500,75")))
            << json::text(sent()[0], "fallback_body").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("advanceDialog")); }));

    click(tab->findChild<QPushButton *>(QStringLiteral("bulkCutButton")));
    auto *bulk = static_cast<BulkPriceCutDialog *>(form(QStringLiteral("bulkPriceCutDialog")));
    ASSERT_NE(bulk, nullptr);
    // Unlike in the advance dialog, the message option starts out ticked here.
    EXPECT_TRUE(bulk->whatsappOption()->isChecked());
    type(bulk->lineField(QStringLiteral("kg")), QStringLiteral("150"));
    bulk->printOption()->setChecked(false);
    click(bulk->confirmButton());
    // One text per batch cut: what the farmer reads adds up to ₺20.150,00.
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 3; }, 20000));
    EXPECT_EQ(json::text(sent()[1], "event_key"), QStringLiteral("hazelnut_price_cut"));
    // The older batch comes first: 100 kg at 130 make 13.000, then 50 kg at 143 make 7.150.
    EXPECT_TRUE(json::text(sent()[1], "fallback_body").contains(QStringLiteral("13.000"))) << json::text(sent()[1], "fallback_body").toStdString();
    EXPECT_TRUE(json::text(sent()[2], "fallback_body").contains(QStringLiteral("7.150"))) << json::text(sent()[2], "fallback_body").toStdString();
}

} // namespace
} // namespace korvane
