#include "presentation/pages/hazelnut_screens/hazelnut_screen_fixture.h"

#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"
#include "presentation/pages/hazelnut/escrow_intake_dialog.h"
#include "presentation/pages/hazelnut/price_cut_dialog.h"
#include "presentation/widgets/kit_scroll_area.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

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
    const auto empty = CustomerEscrowTabView::summarize({});
    EXPECT_EQ(empty.remainingKg, 0.0);
    EXPECT_EQ(empty.averageRendiment, 50.0);
    EXPECT_EQ(empty.activeCount, 0);
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({}), QString());

    const QList<CustomerHazelnutEscrowEntity> batches { batchOf(1000, 1000, 50),
                                                        batchOf(4000, 3000, 54),
                                                        batchOf(500, 0.005, 60) };
    const auto s = CustomerEscrowTabView::summarize(batches);
    EXPECT_DOUBLE_EQ(s.remainingKg, 4000.0);
    EXPECT_EQ(HazelnutFormats::rendiment(s.averageRendiment), QStringLiteral("53.0 R"));
    EXPECT_EQ(s.activeCount, 2);
    EXPECT_EQ(s.active.size(), 2);
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge(batches), QStringLiteral("2 Aktif / 3 Toplam"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[0]), QStringLiteral("AKTİF"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[1]), QStringLiteral("KISMİ KESİLDİ"));
    EXPECT_EQ(CustomerEscrowTabView::stateLabel(batches[2]), QStringLiteral("KAPANDI"));
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({ batchOf(1, 0, 50), batchOf(2, 0.01, 50),
                                                    batchOf(3, 0.005, 50) }),
              QStringLiteral("0 Aktif / 3 Toplam"));
    EXPECT_EQ(CustomerEscrowTabView::batchesBadge({ batches[0] }), QStringLiteral("1 Aktif"));
}

TEST(CustomerEscrowFigures, MonthsRunNewestFirstWithPlainCapitals)
{
    QList<CustomerEscrowMovementEntity> list;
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
    EXPECT_EQ(groups[0].second[0].date.date(), QDate(2026, 10, 20));
}

class CustomerEscrowTabTest : public test::HazelnutScreenTest
{
protected:
    CustomerEntity farmer(const QString &phone = QStringLiteral("05321234567"))
    {
        CustomerEntity c;
        c.id = QStringLiteral("c1");
        c.name = QStringLiteral("ALİ YILMAZ");
        c.phone = phone;
        return c;
    }

    void showTab(QSize size = { 1366, 768 }, const CustomerEntity &customer = {})
    {
        tab = new CustomerEscrowTabView(box(), customer.id.isEmpty() ? farmer() : customer);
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
        return static_cast<EscrowIntakeDialog *>(form(QStringLiteral("escrowIntakeDialog")));
    }

    CustomerEscrowTabView *tab = nullptr;
};

TEST_F(CustomerEscrowTabTest, AnEmptyAccountShowsZeroFiguresAndTheFirstIntake)
{
    showTab();
    EXPECT_EQ(figure(QStringLiteral("escrowRemaining")), QStringLiteral("0 kg"));
    EXPECT_EQ(figure(QStringLiteral("escrowRendiment")), QStringLiteral("50.0 R"));
    EXPECT_EQ(figure(QStringLiteral("escrowActive")), QStringLiteral("0 Parti"));
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("movementsEmpty")), nullptr);
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->findChild<QWidget *>(QStringLiteral("batchesEmpty")); }));
    EXPECT_EQ(tab->findChild<QPushButton *>(QStringLiteral("segment1"))->property("badge").toString(),
              QString());
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-empty"));
}

TEST_F(CustomerEscrowTabTest, TheSummaryTakesOneRowFromSixHundredTwentyPixels)
{
    intake(1000, 50);
    intake(3000, 54);
    showTab();
    EXPECT_EQ(figure(QStringLiteral("escrowRemaining")), QStringLiteral("4.000 kg"));
    EXPECT_EQ(figure(QStringLiteral("escrowRendiment")), QStringLiteral("53.0 R"));
    for (int width : { 620 + 32, 619 + 32 }) {
        for (int step = 0; step < 4 && tab->width() != width; ++step) {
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
        const auto f = EscrowIntakeDialog::compute(c.gross, c.sacks, c.tarePerSack, "", c.rendiment, false);
        EXPECT_EQ(EscrowIntakeDialog::grossError(c.gross, f.tareKg).value_or(QString()), c.grossError);
        EXPECT_EQ(EscrowIntakeDialog::rendimentError(c.rendiment).value_or(QString()), c.rendimentError);
    }
    EXPECT_EQ(EscrowIntakeDialog::totalTareError(""), QStringLiteral("Dara giriniz."));
    EXPECT_EQ(EscrowIntakeDialog::totalTareError("-1"), QStringLiteral("Geçerli dara giriniz."));
    EXPECT_EQ(EscrowIntakeDialog::totalTareError("0"), std::nullopt);
    // "2.5" sacks is no whole number: no sacks, so the net is the gross.
    const auto f = EscrowIntakeDialog::compute("1250,5", "2.5", "1.0", "", "52,4", false);
    EXPECT_EQ(f.sacks, 0);
    EXPECT_DOUBLE_EQ(f.netKg, 1250.5);
    EXPECT_DOUBLE_EQ(f.rendiment, 52.4);
    // An empty tare per sack is 1 kg a sack.
    EXPECT_DOUBLE_EQ(EscrowIntakeDialog::compute("100", "4", "", "", "50", false).netKg, 96.0);

    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("25"));
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("25"));
    EXPECT_EQ(d->errorText(QStringLiteral("gross")), QString()); // not while typing
    click(d->confirmButton());
    EXPECT_EQ(d->errorText(QStringLiteral("gross")),
              QStringLiteral("Brüt kilo daradan (25 kg) büyük olmalıdır."));
    EXPECT_EQ(count(QStringLiteral("customer_hazelnut_escrow")), 0);
}

TEST_F(CustomerEscrowTabTest, IntakeShowsItsFiguresLiveAndStoresWhatItShowed)
{
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("ALİ YILMAZ adına emanet fındık kabulü.")));
    EXPECT_FALSE(d->labelsOption()->isEnabled());
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("1250,5"));
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("25"));
    type(d->lineField(QStringLiteral("rendiment")), QStringLiteral("52,4"));
    EXPECT_EQ(figure(QStringLiteral("tareLine"), d), QStringLiteral("Dara: 25 kg  (Brüt: 1.250,5 kg)"));
    EXPECT_EQ(figure(QStringLiteral("netLine"), d), QStringLiteral("1.225,5 kg"));
    EXPECT_EQ(figure(QStringLiteral("rendimentLine"), d), QStringLiteral("52.4 Randıman"));
    EXPECT_EQ(figure(QStringLiteral("equivalentLine"), d), QStringLiteral("1.284,324 kg"));
    EXPECT_TRUE(d->labelsOption()->isEnabled());
    EXPECT_EQ(d->labelsOption()->text(), QStringLiteral("Çuval Etiketlerini Yazdır (25 Adet Çuval)"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-intake"));

    // A total tare of 0 deducts nothing, and nothing is deducted for the sacks either.
    for (QToolButton *b : d->findChildren<QToolButton *>())
        if (b->toolTip() == QStringLiteral("Toplam Dara Moduna Geç"))
            click(b);
    ASSERT_TRUE(d->totalTareMode());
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
    EXPECT_TRUE(receipt.startsWith(QStringLiteral("EM-"))) << receipt;
    EXPECT_EQ(notices(), QStringList { receipt + QStringLiteral(
                                 " fişiyle 1.250,5 kg emanet fındık kaydedildi ve yazdırıldı.") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("escrowIntakeDialog")); }));
    ASSERT_TRUE(waitUntil([&] { return figure(QStringLiteral("escrowRemaining")) == QStringLiteral("1.250,5 kg"); }));
}

TEST_F(CustomerEscrowTabTest, AFailedPrintAfterTheIntakeWarnsAndNeverStoresTwice)
{
    // No printer and no print queue: both documents fail after the batch is stored.
    gateway.execute(QStringLiteral("ALTER TABLE print_jobs RENAME TO print_jobs_gone"));
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    type(d->lineField(QStringLiteral("gross")), QStringLiteral("500"));
    type(d->lineField(QStringLiteral("sacks")), QStringLiteral("10"));
    type(d->lineField(QStringLiteral("ticket")), QStringLiteral("  K-77 "));
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }, 10000));
    EXPECT_TRUE(d == nullptr || d->hasCommitted());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("K-77 kaydedildi ancak yazdırma uyarısı: Makbuz: ")))
            << notices()[0];
    EXPECT_TRUE(notices()[0].contains(QStringLiteral(" | Etiket: "))) << notices()[0];
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("escrowIntakeDialog")); }));
    EXPECT_EQ(count(QStringLiteral("customer_hazelnut_escrow")), 1);
}

TEST_F(CustomerEscrowTabTest, QuickWarehouseIsSelectedForTheIntake)
{
    showTab();
    EscrowIntakeDialog *d = openIntake();
    ASSERT_NE(d, nullptr);
    click(d->quickAddButton());
    HazelnutFormDialog *quick = form(QStringLiteral("quickWarehouseDialog"));
    ASSERT_NE(quick, nullptr);
    click(quick->confirmButton()); // a blank name does nothing
    EXPECT_TRUE(formOpen(QStringLiteral("quickWarehouseDialog")));
    type(quick->lineField(QStringLiteral("name")), QStringLiteral(" Silo B "));
    click(quick->confirmButton());
    ASSERT_TRUE(waitUntil([&] {
        return d->choice(QStringLiteral("warehouse"))->currentText().startsWith(QStringLiteral("Silo B"));
    }));
    EXPECT_EQ(d->choice(QStringLiteral("warehouse"))->currentText(), QStringLiteral("Silo B (Mevcut: 0 kg)"));
    const Rows stored = rows(QStringLiteral("SELECT capacity_kg FROM warehouses WHERE name = 'Silo B'"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(row::real(stored[0], "capacity_kg"), 50000);
}

TEST_F(CustomerEscrowTabTest, BatchCardsListEveryBatchWithoutScrollingOfTheirOwn)
{
    intake(1000, 50);
    const auto second = intake(2000, 54);
    repo.cutEscrowPrice(second.id, 130, 400, QStringLiteral("ACCOUNT_CREDIT"),
                        QStringLiteral("ALİ YILMAZ"), std::nullopt);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->height(), list->sizeHint().height());
    EXPECT_EQ(tab->findChild<QPushButton *>(QStringLiteral("segment1"))->property("badge").toString(),
              QStringLiteral("2 Aktif"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-batches"));
    click(tab->findChild<QPushButton *>(QStringLiteral("segment0")));
    ASSERT_TRUE(waitUntil([&] { return tab->movementList() != nullptr; }));
    EXPECT_EQ(tab->movementList()->model()->rowCount(), 4); // one month title, three movements
    grab(window.get(), { 1366, 768 }, QStringLiteral("escrow-movements"));
}

TEST(PriceCutRules, AmountsPricesAndTheStartingSettlement)
{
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
    EXPECT_EQ(PriceCutDialog::priceError("-1"), QStringLiteral("Geçerli fiyat giriniz."));
    EXPECT_EQ(PriceCutDialog::priceError("130,5"), std::nullopt);
    EXPECT_EQ(PriceCutDialog::initialSettlement(-0.01), QStringLiteral("ACCOUNT_CREDIT"));
    EXPECT_EQ(PriceCutDialog::initialSettlement(-0.02), QStringLiteral("OFFSET_DEBT"));
}

TEST_F(CustomerEscrowTabTest, APriceCutAgainstTheDebtLowersItAndClosesTheDialog)
{
    gateway.execute(QStringLiteral("UPDATE customers SET balance = -5000 WHERE id = 'c1'"));
    intake(1000, 52);
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("segment1")));
    ASSERT_TRUE(waitUntil([&] { return tab->batchList() != nullptr; }));
    EscrowContentList *list = tab->batchList();
    const QModelIndex first = list->model()->index(0, 0);
    const QRect cut = EscrowBatchDelegate::actionRect(
            list->visualRect(first), repo.getCustomerEscrows(QStringLiteral("c1")).at(0),
            EscrowBatchDelegate::Cut);
    ASSERT_FALSE(cut.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cut.center());
    auto *d = static_cast<PriceCutDialog *>(form(QStringLiteral("priceCutDialog")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->settlementType(), QStringLiteral("OFFSET_DEBT"));
    EXPECT_EQ(d->lineField(QStringLiteral("kg"))->text(), QStringLiteral("1000.0"));
    type(d->lineField(QStringLiteral("kg")), QStringLiteral("600"));
    EXPECT_EQ(figure(QStringLiteral("unitPrice"), d), QStringLiteral("135.20 ₺/kg"));
    EXPECT_EQ(figure(QStringLiteral("cutTotal"), d), QStringLiteral("₺81.120,00"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-price-cut"));
    d->printOption()->setChecked(false);
    click(d->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("600 kg fındık için ₺81.120,00 tutarında fiyat kesildi.") });
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("priceCutDialog")); }));
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 76120.0);
    EXPECT_EQ(count(QStringLiteral("hazelnut_price_cuts")), 1);
}

} // namespace
} // namespace korvane
