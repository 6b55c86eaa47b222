/*
 * Takes a sale from the counter screen all the way to an electronic invoice held by a double of
 * the tax portal. openCounterWithPortal() prepares products, account and page, sell() pays for a
 * cart in cash and stops at the sale's notice, and invoiceFromNotice() uses the action on that
 * notice to open the invoice dialog. They must run in that order, since each one works on what the
 * previous one left on the window. The results are checked on three sides: the dialog's labels,
 * the draft the portal received, and the rows in the database.
 */
#include "infrastructure/earchive/portal_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_link_opener.h"
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales_page/sales_page_fixture.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/link_opener_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/earchive/gib_invoice_providers.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane::test {
namespace {

// The counter screen selling a 118 ₺ tea at 18 % VAT for cash, with the shop's portal account
// saved and both portals pointed at the double in the test's own loop.
class GibCounterInvoiceTest : public SalesPageTest
{
protected:
    // Rejects what is still open, such as an invoice dialog left at its last step, before the base
    // fixture takes the page and its container away. The window is null when a test ended before
    // mounting the page.
    void TearDown() override
    {
        if (window) {
            for (HostOverlay *overlay : window->findChildren<HostOverlay *>())
                overlay->reject();
            closed<HostOverlay>();
        }
        SalesPageTest::TearDown();
    }

    void openCounterWithPortal()
    {
        addProduct({ .id = "8690000001180", .name = "Demlik Çay", .price = 118.0 });
        // Sets the rate straight in the table because addProduct() is called without one. With 18
        // % included in the price, 118 splits into 118 / 1.18 = 100 net and 18 VAT.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET vat = 18 WHERE id = '8690000001180'"));
        addProduct({ .id = "42", .name = "Kaşar", .price = 120.0, .saleType = "weighed" });
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        // The product repository is the SQLite one over this test's database, so the raw updates
        // made through the gateway are what the page and the invoice read.
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(std::make_shared<SqliteProductRepository>(
                         std::make_shared<DbGatewayImpl>(database))),
                 printingApplicationServiceProvider.overrideWithValue(receipts),
                 sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                 gibPortalSettingsProvider.overrideWithValue(
                         std::make_shared<GibPortalSettings>(portal.settings(1500))),
                 gibSecretStoreProvider.overrideWithValue(store),
                 linkOpenerProvider.overrideWithValue(links) });
        // The account is saved before the page is built, so the dialog finds credentials and goes
        // to the form's work instead of asking for settings.
        awaitTask(box->read(gibCredentialsProvider)->save(false, "Gizli+1", "kasa01", 20));
        box->read(activeShellIndexProvider)->setState(1);
        flow = box->read(salesFlowProvider);
        page = new SalesPage(*box);
        mount(page);
        // Both flags must be down: the first page of products may have arrived while more are
        // still being loaded.
        ASSERT_TRUE(waitUntil([&] {
            return !box->read(salesProductsControllerProvider)->state().isLoading()
                    && !box->read(productLoadingMoreProvider)->state();
        },
                              5000));
    }

    // Sells the tea (or what `fill` puts in the cart) for cash through the checkout and waits for
    // the sale's notice.
    bool sell(const std::function<void()> &fill = {},
              const QString &notice = QStringLiteral("Satış kaydedildi (₺118.00)"))
    {
        if (fill)
            fill();
        else
            flow->addToCart(product(QStringLiteral("8690000001180")));
        // Clears notices left from filling the cart, so the wait below does not have to deal with
        // them.
        takeNotices();
        QTest::mouseClick(page->checkout()->cashButton(), Qt::LeftButton);
        CashPaymentDialog *cash = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (cash = window->findChild<CashPaymentDialog *>()); }));
        // GoogleTest's ASSERT macros need a function returning void, so the helper records the
        // failure with EXPECT and leaves by hand before the null dialog is used.
        if (!cash)
            return false;
        cash->quickCashChips().first()->click();
        cash->completeButton()->click();
        // Steps past notices with another text until the sale's own is shown. If the queue runs
        // out, shown() is empty and the wait goes on until the notice arrives or time is up.
        EXPECT_TRUE(waitUntil([&] {
            while (window->shown() && window->shown()->text != notice)
                window->showNext();
            return window->shown().has_value();
        }));
        return window->shown() && window->shown()->action;
    }

    // Presses "Fatura Kes" on the sale's notice.
    CreateGibInvoiceDialog *invoiceFromNotice()
    {
        // Gives null instead of crashing when the sale left no usable notice, and the caller's
        // ASSERT_TRUE then stops the test.
        if (!window->shown() || !window->shown()->action)
            return nullptr;
        EXPECT_EQ(window->shown()->action->label, QStringLiteral("Fatura Kes"));
        window->triggerAction();
        CreateGibInvoiceDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = window->findChild<CreateGibInvoiceDialog *>()); }));
        return dialog;
    }

    // Skips the second step when the first failed, so the failure reported is the one of the sale.
    CreateGibInvoiceDialog *sellAndInvoice() { return sell() ? invoiceFromNotice() : nullptr; }

    // The dialog's invoice line of `name`: "Kaşar (1,75 kg)".
    static QString lineText(QWidget *dialog, const QString &name)
    {
        // The opening bracket is part of the match, so a longer product name that begins the same
        // way is not taken for this line.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(name + QStringLiteral(" (")))
                return label->text();
        return QStringLiteral("<none>");
    }

    QString soleSaleId()
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT id FROM sales"));
        // Empty unless exactly one sale is stored, so a comparison with it also fails when a sale
        // was saved twice.
        return rows.size() == 1 ? json::text(rows[0], "id") : QString();
    }

    PortalDouble portal;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<RecordingLinkOpener> links = std::make_shared<RecordingLinkOpener>();
};

// Takes the longer path, where the draft is uploaded, a code arrives and the invoice is signed.
// The same amounts must turn up in the dialog and in the portal's draft.
TEST_F(GibCounterInvoiceTest, ASaleAtTheCounterBecomesASignedInvoice)
{
    openCounterWithPortal();
    CreateGibInvoiceDialog *dialog = sellAndInvoice();
    ASSERT_TRUE(dialog);
    // The stored line carries no VAT: the product's 18 % splits the 118 ₺.
    EXPECT_EQ(dialog->findChild<QLabel *>("matrah")->text(), "₺100.00");
    EXPECT_EQ(dialog->findChild<QLabel *>("kdv")->text(), "₺18.00");
    EXPECT_EQ(dialog->findChild<QLabel *>("total")->text(), "₺118.00");
    qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/earchive");
    grabToPng(window.get(), { 1366, 768 }, QStringLiteral("counter_invoice_form_1366"));

    dialog->findChild<QPushButton *>("full")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::smsCode; },
                          10000))
            << dialog->errorText().toStdString();
    // The double reveals the code it is waiting for, which stands for the text message the shop
    // would receive.
    dialog->findChild<QLineEdit *>("smsCode")->setText(*portal.service.pendingCode());
    dialog->findChild<QPushButton *>("sign")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::signed_; },
                          10000))
            << dialog->errorText().toStdString();

    // Copied out of the dialog so that the checks below work on one fixed state of the record.
    const GibInvoiceRecord record = *dialog->record();
    EXPECT_EQ(record.saleId, soleSaleId());
    EXPECT_EQ(record.status, GibInvoiceStatus::signed_);
    EXPECT_TRUE(record.htmlContent);
    EXPECT_EQ(portal.service.draftState(*record.gibUuid), "signed");
    const Json draft = *portal.service.draft(*record.gibUuid);
    EXPECT_EQ(draft["matrah"], "100.00");
    EXPECT_EQ(draft["hesaplanankdv"], "18.00");
    EXPECT_EQ(draft["odenecekTutar"], "118.00");
    // The double collects breaches of the portal's rules as it goes, so an empty list covers the
    // whole exchange and not just the last request.
    EXPECT_EQ(portal.violations(), QStringList());
    // Looks the invoice up by its sale, which proves that the signed state was stored and not
    // merely shown.
    const Rows stored = gateway.rawQuery(
            QStringLiteral("SELECT status FROM gib_invoices WHERE sale_id = ?"), { Json(record.saleId.value_or(QString())) });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(json::text(stored[0], "status"), "signed");
}

// Weighed at 1,750 kg: the dialog lists the cheese in kilograms and the portal is sent 1.75 KGM.
// The product has left the catalogue since the sale, so only the line itself tells its unit.
TEST_F(GibCounterInvoiceTest, AWeighedLineIsInvoicedInKilograms)
{
    openCounterWithPortal();
    // 1750 grams at 120 ₺ per kilogram make 1.75 × 120 = 210 ₺, the amount the notice must carry.
    ASSERT_TRUE(sell([&] { flow->addMeasuredToCart(product(QStringLiteral("42")), 1750); },
                     QStringLiteral("Satış kaydedildi (₺210.00)")));
    // Done between the sale and the opening of the dialog, so the sale still finds the product but
    // the invoice has to manage without it.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = '42'"));
    CreateGibInvoiceDialog *dialog = invoiceFromNotice();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(lineText(dialog, QStringLiteral("Kaşar")), QStringLiteral("Kaşar (1,75 kg)"));
    EXPECT_EQ(dialog->findChild<QLabel *>("total")->text(), "₺210.00");
    qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/weighed");
    grabToPng(window.get(), { 1366, 768 }, QStringLiteral("invoice_weighed_line_1366"));

    dialog->findChild<QPushButton *>("quick")->click();
    ASSERT_TRUE(waitUntil(
            [&] { return dialog->step() == CreateGibInvoiceDialog::Step::draftSaved; }, 10000))
            << dialog->errorText().toStdString();
    const Json draft = *portal.service.draft(*dialog->record()->gibUuid);
    ASSERT_EQ(draft["malHizmetTable"].size(), 1u);
    // The quantity reaches the portal as a number while the amounts are sent as text with two
    // decimals, hence the different kinds of comparison.
    const Json &line = draft["malHizmetTable"][0];
    EXPECT_EQ(line["miktar"], 1.75);
    EXPECT_EQ(line["birim"], "KGM");
    EXPECT_EQ(draft["odenecekTutar"], "210.00");
    EXPECT_EQ(portal.violations(), QStringList());
}

// A refused upload must leave the dialog on its form and the portal without a draft. The same
// button then works again and produces a single draft tied to the sale.
TEST_F(GibCounterInvoiceTest, APortalRefusalIsShownInTurkishAndTheRetryKeepsItsDraft)
{
    openCounterWithPortal();
    CreateGibInvoiceDialog *dialog = sellAndInvoice();
    ASSERT_TRUE(dialog);
    // Scripted for one call, so the first upload is refused and the second one is handled
    // normally.
    portal.service.script({ "EARSIV_PORTAL_FATURA_OLUSTUR", portal_double::PortalScript::Kind::Error,
                            "Alıcı bilgisi eksik", 0, 0, 1 });
    dialog->findChild<QPushButton *>("quick")->click();
    // Waits for both conditions, because the buttons are usable again only once the dialog is no
    // longer busy.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(dialog->errorText(), "GİB Fatura Hatası: Alıcı bilgisi eksik");
    EXPECT_EQ(dialog->step(), CreateGibInvoiceDialog::Step::form);
    EXPECT_EQ(portal.service.draftCount(), 0);
    qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/earchive");
    grabToPng(window.get(), { 1366, 768 }, QStringLiteral("counter_invoice_refused_1366"));

    dialog->findChild<QPushButton *>("quick")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::draftSaved; },
                          10000))
            << dialog->errorText().toStdString();
    EXPECT_EQ(portal.service.draftCount(), 1);
    EXPECT_EQ(dialog->record()->saleId, soleSaleId());
    // The quick path ends with an uploaded but unsigned draft, so the record still waits for the
    // code.
    EXPECT_EQ(dialog->record()->status, GibInvoiceStatus::pendingSms);
}

} // namespace
} // namespace korvane::test
