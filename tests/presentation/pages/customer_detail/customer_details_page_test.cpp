#include "presentation/pages/customers/customer_details_page.h"

#include "domain/utils/phone_numbers.h"
#include "presentation/pages/customer_detail/customer_detail_fixture.h"
#include "presentation/pages/customers/customer_ledger_view.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "support/widget_screenshot.h"

namespace korvane::test {
namespace {

// A ledger time in 2026 by month and day.
QString on(int month, int day)
{
    return QStringLiteral("2026-%1-%2T10:00:00.000")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
}

// Each month's heading and its rows as "title amount status".
QStringList ledgerLines(QWidget *page)
{
    QStringList lines;
    auto *view = page->findChild<CustomerLedgerView *>();
    if (!view)
        return lines;
    for (const auto &month : view->months()) {
        lines << month.heading;
        for (const auto &row : month.rows)
            lines << row.title + QLatin1Char(' ') + row.amountText + QLatin1Char(' ')
                            + row.statusText;
    }
    return lines;
}

class CustomerDetailsPageTest : public CustomerDetailTest
{
protected:
    // Two credit sales in March and April and a collection that covers the older one.
    void twoSalesAndACollection(const QString &id)
    {
        addLedger(QStringLiteral("s100"), "sale", id, 100, 0, 100, on(3, 2));
        addLedger(QStringLiteral("s50"), "sale", id, 50, 0, 50, on(4, 1));
        collection(QStringLiteral("c120"), id, 120, on(4, 9));
    }
};

TEST_F(CustomerDetailsPageTest, ShowsTheAccountAsTheLedgerLeftIt)
{
    addPerson("c1", "şule işık", "05321234567");
    twoSalesAndACollection(QStringLiteral("c1"));
    ASSERT_NEAR(storedBalance(QStringLiteral("c1")), -30, 1e-9);
    auto *page = open(QStringLiteral("c1"));

    auto *header = child(page, QStringLiteral("customerHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->property("balanceState").toInt(),
              static_cast<int>(CustomerBalanceView::State::debt));
    EXPECT_EQ(textOf(page, QStringLiteral("name")), QStringLiteral("ŞULE İŞIK"));
    EXPECT_EQ(textOf(page, QStringLiteral("avatar")), QStringLiteral("Ş"));
    EXPECT_EQ(textOf(page, QStringLiteral("subline")),
              formatPhoneForDisplay(QStringLiteral("05321234567")));
    EXPECT_EQ(child<QPushButton>(page, QStringLiteral("reminder"))->text(),
              QStringLiteral("Borç Hatırlatması Gönder"));
    EXPECT_EQ(textOf(page, QStringLiteral("value"), QStringLiteral("Net Bakiye")),
              QStringLiteral("₺30.00"));
    EXPECT_EQ(textOf(page, QStringLiteral("subtitle"), QStringLiteral("Net Bakiye")),
              QStringLiteral("Borçlu"));
    EXPECT_EQ(textOf(page, QStringLiteral("value"), QStringLiteral("Toplam Borç / Çıkış")),
              QStringLiteral("₺150.00"));
    EXPECT_EQ(textOf(page, QStringLiteral("value"), QStringLiteral("Toplam Ödeme")),
              QStringLiteral("₺120.00"));
    EXPECT_EQ(ledgerLines(page),
              (QStringList { "NİSAN 2026",
                             "Tahsilat +₺120.00 ",
                             "Vadeli Satış -₺50.00 Kalan Borç: ₺30.00",
                             "MART 2026",
                             "Vadeli Satış -₺100.00 Ödendi" }));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("customer_detail_1366x768"));
    grabToPng(window.get(), QSize(420, 860), QStringLiteral("customer_detail_420x860"));
}

TEST_F(CustomerDetailsPageTest, HeaderAndCardsReadTheBalanceAtTheirOwnThresholds)
{
    addPerson("c1", "Veli", "   ");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 0.0095, on(5, 1));
    auto *page = open(QStringLiteral("c1"));

    EXPECT_EQ(child(page, QStringLiteral("customerHeader"))->property("balanceState").toInt(),
              static_cast<int>(CustomerBalanceView::State::debt));
    EXPECT_EQ(textOf(page, QStringLiteral("subtitle"), QStringLiteral("Net Bakiye")),
              QStringLiteral("Bakiye Yok"));
    // A phone of blanks is no phone: no reminder, and the registration date instead.
    EXPECT_EQ(child(page, QStringLiteral("reminder")), nullptr);
    EXPECT_EQ(textOf(page, QStringLiteral("subline")), QStringLiteral("Kayıt: 15.12.2026"));
}

TEST_F(CustomerDetailsPageTest, AnEmptyLedgerAndAnUnknownCustomer)
{
    addPerson("c1", "Veli", "05321234567");
    auto *page = open(QStringLiteral("c1"));
    EXPECT_NE(child(page, QStringLiteral("ledgerEmpty")), nullptr);
    EXPECT_EQ(child<QPushButton>(page, QStringLiteral("reminder"))->text(),
              QStringLiteral("Bakiye Bildirimi Gönder"));

    const qsizetype before = router->stack().size();
    auto *missing = open(QStringLiteral("nobody"));
    auto *state = missing->findChild<KorvaneEmptyState *>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), QStringLiteral("Müşteri bulunamadı."));
    QTest::mouseClick(child(missing, QStringLiteral("Geri Dön")), Qt::LeftButton);
    EXPECT_EQ(router->stack().size(), before);
}

TEST_F(CustomerDetailsPageTest, DeletingNeedsASettledBalanceAndAnAdministrator)
{
    struct Case
    {
        const char *name;
        double credit;
        UserRole role;
        const char *notice; // the refusal shown, or empty
        bool confirmation;
        bool denial;
    };
    const std::vector<Case> cases {
        { "a kuruş of credit", 0.01, UserRole::owner, "", true, false },
        { "just over a kuruş",
          0.011,
          UserRole::owner,
          "Bu müşterinin alacağı bulunmaktadır (0.01 ₺). Bakiyesi sıfırlanmadan müşteri silinemez.",
          false,
          false },
        { "a cashier", 0.0, UserRole::cashier, "", false, true },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("c%1").arg(++n);
        addCustomer({ .id = qPrintable(id), .name = "Veli" });
        if (c.credit > 0)
            collection(id + QStringLiteral("-pay"), id, c.credit, on(5, 1));
        signIn(c.role);
        auto *page = open(id);
        QTest::mouseClick(child(page, QStringLiteral("Sil")), Qt::LeftButton);
        processEvents();
        EXPECT_EQ(notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(window->findChild<ConfirmDialog *>(QStringLiteral("deleteConfirmation"))
                          != nullptr,
                  c.confirmation);
        EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("permissionDenialDialog")) != nullptr,
                  c.denial);
        EXPECT_TRUE(customers->findById(id).has_value());
    }
}

TEST_F(CustomerDetailsPageTest, AConfirmedDeleteRemovesTheCustomerAndClosesTheScreen)
{
    addPerson("c1", "Veli");
    auto *page = open(QStringLiteral("c1"));
    const qsizetype shown = router->stack().size();
    QTest::mouseClick(child(page, QStringLiteral("Sil")), Qt::LeftButton);
    auto *dialog = window->findChild<ConfirmDialog *>(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChildren<QLabel *>().size() > 0);
    bool named = false;
    for (auto *label : dialog->findChildren<QLabel *>())
        named = named
                || label->text()
                        == QStringLiteral("\"Veli\" müşterisini sistemden silmek istediğinize emin "
                                          "misiniz?");
    EXPECT_TRUE(named);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router->stack().size() == shown - 1; }));
    EXPECT_FALSE(customers->findById(QStringLiteral("c1")).has_value());
}

TEST_F(CustomerDetailsPageTest, TheSelectedTabIsSharedWhileTheCustomerIsShown)
{
    addPerson("c1", "Veli");
    auto *page = open(QStringLiteral("c1"));
    QTest::mouseClick(child(page, QStringLiteral("Emanet Fındık")), Qt::LeftButton);
    processEvents();
    EXPECT_NE(child(page, QStringLiteral("escrowTab")), nullptr);
    EXPECT_EQ(child(page, QStringLiteral("ledgerTab")), nullptr);
    EXPECT_EQ(child(page, QStringLiteral("balanceRow")), nullptr);
    grabToPng(window.get(), QSize(420, 800), QStringLiteral("customer_detail_escrow_420x800"));

    // A second screen of the same customer opens on the same tab; once none is left it restarts.
    auto second = std::make_unique<CustomerDetailsPage>(*box, QStringLiteral("c1"));
    EXPECT_NE(child(second.get(), QStringLiteral("escrowTab")), nullptr);
    second.reset();
    window.reset();
    processEvents();
    auto *again = open(QStringLiteral("c1"));
    EXPECT_NE(child(again, QStringLiteral("ledgerTab")), nullptr);
}

TEST_F(CustomerDetailsPageTest, TheAccountIsReadAgainAfterTheCollectionScreen)
{
    addPerson("c1", "Veli");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, on(5, 1));
    auto *page = open(QStringLiteral("c1"));
    EXPECT_EQ(textOf(page, QStringLiteral("value"), QStringLiteral("Net Bakiye")),
              QStringLiteral("₺80.00"));
    QTest::mouseClick(child(page, QStringLiteral("Tahsilat Yap")), Qt::LeftButton);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));

    // The collection screen takes 30 and is closed.
    collection(QStringLiteral("c"), QStringLiteral("c1"), 30, on(5, 2));
    router->pop();
    ASSERT_TRUE(waitUntil([&] {
        return textOf(page, QStringLiteral("value"), QStringLiteral("Net Bakiye"))
                == QStringLiteral("₺50.00");
    }));
    EXPECT_EQ(ledgerLines(page),
              (QStringList { "MAYIS 2026",
                             "Tahsilat +₺30.00 ",
                             "Elle Eklenen Borç -₺80.00 Kalan Borç: ₺50.00" }));
}

TEST_F(CustomerDetailsPageTest, RefreshReadsTheAccountAgain)
{
    addPerson("c1", "Veli");
    auto *page = open(QStringLiteral("c1"));
    EXPECT_NE(child(page, QStringLiteral("ledgerEmpty")), nullptr);
    // Another workstation's sale arrives by sync, straight into the ledger.
    addLedger(QStringLiteral("s"), "sale", QStringLiteral("c1"), 45, 0, 45, on(6, 1));
    QTest::mouseClick(child(page, QStringLiteral("refresh")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return textOf(page, QStringLiteral("value"), QStringLiteral("Net Bakiye"))
                == QStringLiteral("₺45.00");
    }));
    EXPECT_EQ(ledgerLines(page),
              (QStringList { "HAZİRAN 2026", "Vadeli Satış -₺45.00 Kalan Borç: ₺45.00" }));
}

TEST_F(CustomerDetailsPageTest, EditOpensTheFormWithTheRecord)
{
    addPerson("c1", "Veli");
    auto *page = open(QStringLiteral("c1"));
    QTest::mouseClick(child(page, QStringLiteral("Düzenle")), Qt::LeftButton);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/edit/c1"));
    EXPECT_EQ(router->current().state.extra.value<CustomerEntity>().id, QStringLiteral("c1"));
}

TEST_F(CustomerDetailsPageTest, RowsCarryTheirNotesAndTheSaleLines)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    gateway.insert(QStringLiteral("products"),
                   Json { { "id", "p1" },
                          { "name", "Çay 1 kg" },
                          { "price", 150.0 },
                          { "quantity", 10 },
                          { "created_at", on(4, 1) },
                          { "updated_at", on(4, 1) } });
    gateway.insert(QStringLiteral("products"),
                   Json { { "id", "p2" },
                          { "name", "Şeker" },
                          { "price", 8.0 },
                          { "quantity", 10 },
                          { "sale_type", "weighed" },
                          { "created_at", on(4, 1) },
                          { "updated_at", on(4, 1) } });
    gateway.insert(QStringLiteral("sales"),
                   Json { { "id", "sale-1" },
                          { "customer_id", "c1" },
                          { "total_amount", 320.0 },
                          { "created_at", on(4, 2) },
                          { "updated_at", on(4, 2) } });
    const auto line = [&](const char *id,
                          const char *product,
                          const char *name,
                          double quantity,
                          double price) {
        gateway.insert(QStringLiteral("sale_items"),
                       Json { { "id", id },
                              { "sale_id", "sale-1" },
                              { "product_id", product },
                              { "product_name", name },
                              { "quantity", quantity },
                              { "unit_price", price },
                              { "subtotal", quantity * price },
                              { "created_at", on(4, 2) } });
    };
    line("i1", "p1", "Çay 1 kg", 2.0, 150.0);
    line("i2", "p2", "Şeker", 2.0, 8.0); // whole kilograms: only its product tells the unit
    addLedger(QStringLiteral("s"),
              "sale",
              QStringLiteral("c1"),
              320,
              100,
              220,
              on(4, 2),
              QStringLiteral("sale-1"));
    gateway.rawUpdate(QStringLiteral("UPDATE financial_transactions SET metadata = ? WHERE id = ?"),
                      { Json(R"({"notes":"  Cuma günü ödeyecek  "})"), Json("s") });
    debt(QStringLiteral("d"), QStringLiteral("c1"), 40, on(3, 5));
    auto *page = open(QStringLiteral("c1"), QSize(420, 860));

    auto *view = page->findChild<CustomerLedgerView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->months().size(), 2);
    EXPECT_EQ(view->months()[0].rows[0].note, QStringLiteral("Cuma günü ödeyecek"));
    QStringList items;
    for (const Json &item : view->itemsOf(0, 0))
        items << CustomerLedgerModel::itemName(item) + QStringLiteral(" ")
                        + CustomerLedgerModel::itemQuantityText(item);
    EXPECT_EQ(items, (QStringList { "• Çay 1 kg 2 adet x ₺150.00", "• Şeker 2 kg x ₺8.00" }));
    EXPECT_TRUE(view->itemsOf(1, 0).isEmpty());
    // Narrow: the header's secondary buttons show only their icons.
    EXPECT_TRUE(child<QPushButton>(page, QStringLiteral("Düzenle"))->text().isEmpty());
    EXPECT_EQ(page->width(), 420);
    grabToPng(window.get(), QSize(420, 860), QStringLiteral("customer_detail_items_420x860"));
}

TEST_F(CustomerDetailsPageTest, FailedReadsShowTheirErrorsInPlace)
{
    addPerson("c1", "Veli", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 0.0095, on(5, 1));
    int recordReads = 0;
    const auto failure = [](const char *text) {
        return std::make_exception_ptr(std::runtime_error(text));
    };
    signIn(UserRole::owner,
           { customerDetailProvider.overrideWith([&](Ref &, const QString &id) {
                if (++recordReads == 1)
                    return std::make_shared<CustomerDetailValue>(
                            CustomerDetailValue::error(failure("disk okunamadı")));
                return std::make_shared<CustomerDetailValue>(
                        CustomerDetailValue::data(customers->findById(id)));
            }),
             customerBalanceDetailsProvider.overrideWith([&](Ref &, const QString &) {
                 return std::make_shared<BalanceDetailsValue>(
                         BalanceDetailsValue::error(failure("bakiye yok")));
             }),
             customerTransactionsProvider.overrideWith([&](Ref &, const QString &) {
                 return std::make_shared<TransactionsValue>(
                         TransactionsValue::error(failure("defter yok")));
             }) });
    auto *page = open(QStringLiteral("c1"));
    EXPECT_EQ(textOf(page, QStringLiteral("message")), QStringLiteral("Hata: disk okunamadı"));
    EXPECT_EQ(textOf(page, QStringLiteral("title")), QStringLiteral("Müşteri Detayı"));

    QTest::mouseClick(child(page, QStringLiteral("Tekrar Dene")), Qt::LeftButton);
    ASSERT_TRUE(
            waitUntil([&] { return child(page, QStringLiteral("customerHeader")) != nullptr; }));
    EXPECT_EQ(textOf(page, QStringLiteral("balanceError")),
              QStringLiteral("Bakiye yüklenemedi: bakiye yok"));
    EXPECT_EQ(textOf(page, QStringLiteral("ledgerError")),
              QStringLiteral("Hareketler yüklenemedi: defter yok"));
    // Without the balance details the header follows the record's balance.
    EXPECT_NEAR(page->screenBalance(), -0.0095, 1e-12);
    EXPECT_EQ(child<QPushButton>(page, QStringLiteral("reminder"))->text(),
              QStringLiteral("Borç Hatırlatması Gönder"));
}

} // namespace
} // namespace korvane::test
