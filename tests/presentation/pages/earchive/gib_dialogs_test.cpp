/*
 * Tests the invoice dialog and the portal settings dialog directly on a notification host, without
 * a sales page around them. One plain test covers the static rules for lines, identifiers and
 * phone numbers; the others open a dialog, press its buttons and wait for the step or message that
 * follows. Requests go to a portal double, whose drafts, request list and scripted faults show
 * what was really sent. Most flows need configure() first, because without a saved account the
 * dialog offers the settings instead of sending.
 */
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/earchive/portal_fixture.h"
#include "infrastructure/security/secret_store.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_link_opener.h"
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"
#include "presentation/pages/earchive/gib_settings_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/link_opener_providers.h"
#include "providers/earchive/gib_invoice_providers.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/receipt_print_support.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::waitUntil;

using DialogMemoryStore = test::MemorySecretStore;

// Holds one container and one host for the length of a test, so a dialog that is closed and opened
// again meets the same database, credentials and portal. That is what makes the reopening checks
// meaningful.
class GibDialogsTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        host.setChild(new QWidget);
        host.resize(1366, 768);
        host.show();
    }
    void TearDown() override
    {
        // An overlay is not gone at once after reject(), so the wait below lets the closing finish
        // while the container and the database still exist.
        for (HostOverlay *overlay : host.findChildren<HostOverlay *>())
            overlay->reject();
        waitUntil([this] { return host.findChildren<HostOverlay *>().isEmpty(); }, 5000);
        LegacyDatabaseTest::TearDown();
    }

    // Saves a portal account. Tests that leave this out see the dialogs as a shop without an
    // account would.
    void configure()
    {
        test::awaitTask(box.read(gibCredentialsProvider)->save(false, "Gizli+1", "kasa01", 20));
    }
    // One line at 118 ₺ with 18 % VAT included. The product id is not in the catalogue, so the
    // rate comes from the line itself and the split is 100 + 18. Using the same id twice means the
    // same sale to the dialog.
    static SaleEntity sale118(const QString &id = QStringLiteral("sale-118"))
    {
        SaleEntity sale;
        sale.id = id;
        sale.totalAmount = 118;
        Json line = Json::object();
        line["product_id"] = "p-unknown";
        line["product_name"] = "Çay";
        line["quantity"] = 1.0;
        line["unit_price"] = 118.0;
        line["vat"] = 18;
        sale.items = { line };
        return sale;
    }
    CreateGibInvoiceDialog *openInvoice(const SaleEntity &sale)
    {
        auto opening = CreateGibInvoiceDialog::show(&host, &box, std::nullopt, sale, sale.totalAmount);
        Q_UNUSED(opening)
        CreateGibInvoiceDialog *dialog = nullptr;
        // The dialog is looked up by type and the first match is returned, so an earlier invoice
        // dialog must be gone before this is called again. Null means that none appeared in time.
        waitUntil([&] { return (dialog = host.findChild<CreateGibInvoiceDialog *>()) != nullptr; });
        return dialog;
    }
    // Finds a widget by its object name, which for many fields here is the visible label. A
    // missing one is reported by name, but null is still returned and the caller dereferences it.
    template<class W>
    static W *child(QWidget *in, const QString &name)
    {
        W *found = in->findChild<W *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void shoot(const QString &name)
    {
        qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/earchive");
        test::grabToPng(&host, { 1366, 768 }, name + QStringLiteral("_1366"));
        test::grabToPng(&host, { 800, 600 }, name + QStringLiteral("_800"));
        // The 800 × 600 picture may leave the host small, so the usual size is restored for the
        // steps that follow.
        host.resize(1366, 768);
    }
    // Counts the invoice entries queued for synchronisation; a value other than the expected one
    // means that a save was not queued or was queued more than once.
    qint64 outboxRows()
    {
        return gateway
                .rawQuery("SELECT COUNT(*) AS n FROM sync_outbox_v4 WHERE entity_type = 'gib_invoice'")
                .at(0)["n"]
                .get<qint64>();
    }

    // The order of these members matters: C++ initialises them as declared, and the container's
    // list reads the portal, the store and the links. The host comes last and is therefore
    // destroyed first, before the container its dialogs use.
    test::PortalDouble portal;
    std::shared_ptr<DialogMemoryStore> store = std::make_shared<DialogMemoryStore>();
    std::shared_ptr<RecordingLinkOpener> links = std::make_shared<RecordingLinkOpener>();
    Container box { { ownDatabase(),
                      gibPortalSettingsProvider.overrideWithValue(
                              std::make_shared<GibPortalSettings>(portal.settings(1500))),
                      gibSecretStoreProvider.overrideWithValue(store),
                      sharedPreferencesProvider.overrideWithValue(
                              std::make_shared<InMemoryPreferences>()),
                      linkOpenerProvider.overrideWithValue(links) } };
    AppNotificationHost host;
};

// Calls the dialog's static functions alone, with no window, database or portal.
TEST(GibInvoiceDialogRules, LinesValidatorsAndTheWhatsAppNumber)
{
    const auto line = [](double price, double quantity, std::optional<int> vat) {
        Json row = Json::object();
        row["product_id"] = "p-1";
        row["unit_price"] = price;
        row["quantity"] = quantity;
        if (vat)
            row["vat"] = *vat;
        return row;
    };
    SaleEntity sale;
    sale.items = { line(118, 1, 18) };
    // The line's own 18 % is used rather than the fallback of 20: 118 / 1.18 = 100, leaving 18 as
    // VAT. Without a name and a unit the line gets a general name and the code C62.
    QList<GibInvoiceItem> items = CreateGibInvoiceDialog::invoiceItems(sale, 20, {});
    EXPECT_DOUBLE_EQ(items[0].unitPrice, 100);
    EXPECT_DOUBLE_EQ(items[0].vatAmount(), 18);
    EXPECT_EQ(items[0].name, "Ürün");
    EXPECT_EQ(items[0].unit, "C62");

    sale.items = { line(100, 1, 0), line(50, 2, 0) };
    // The lines total 100 + 2 × 50 = 200, so a discount of 50 takes a quarter off each one: 100
    // becomes 75 and 50 becomes 37.5.
    sale.discountAmount = 50;
    items = CreateGibInvoiceDialog::invoiceItems(sale, 20, {});
    EXPECT_DOUBLE_EQ(items[0].unitPrice, 75);
    EXPECT_DOUBLE_EQ(items[1].unitPrice, 37.5);
    // A discount above the total of 200 brings the price down to zero and not below it.
    sale.discountAmount = 250;
    EXPECT_DOUBLE_EQ(CreateGibInvoiceDialog::invoiceItems(sale, 20, {})[0].unitPrice, 0);

    // Stored lines carry no VAT or unit: the product's rate and sale type come first.
    sale.discountAmount = 0;
    sale.items = { line(12, 1.5, std::nullopt) };
    ProductEntity weighed;
    weighed.vat = 1;
    weighed.saleType = QStringLiteral("weighed");
    // The lookup supplies what the line lacks: a rate of 1 % and, through the weighed sale type,
    // the unit KGM.
    items = CreateGibInvoiceDialog::invoiceItems(sale, 20, [&](const QString &id) {
        return id == u"p-1" ? std::optional(weighed) : std::nullopt;
    });
    EXPECT_DOUBLE_EQ(items[0].vatRate, 1);
    EXPECT_EQ(items[0].unit, "KGM");
    // With neither a rate on the line nor a product to ask, the rate passed as the second argument
    // is used.
    items = CreateGibInvoiceDialog::invoiceItems(sale, 10, [](const QString &) {
        return std::optional<ProductEntity>();
    });
    EXPECT_DOUBLE_EQ(items[0].vatRate, 10);

    // The rule looks at the length and not at the characters: eleven letters are accepted, while
    // twelve digits are not. Blanks count as empty and get the message about a required field.
    const struct
    {
        const char *identifier;
        const char *error;
    } identifiers[] = { { "  ", "TCKN/VKN zorunludur" },
                        { "123456789012", "TCKN 11, VKN 10 haneli olmalıdır" },
                        { "11111111111", "" },
                        { "1234567890", "" },
                        { "abcdefghijk", "" } };
    for (const auto &c : identifiers)
        EXPECT_EQ(CreateGibInvoiceDialog::identifierError(c.identifier), QString::fromUtf8(c.error))
                << c.identifier;
    EXPECT_EQ(CreateGibInvoiceDialog::nameError(" "), "Ad Soyad / Unvan zorunludur");

    // Four ways of typing one number must give the same digits: with a leading zero, without it,
    // with +90 and spaces, and already complete.
    const struct
    {
        const char *typed;
        const char *number;
    } phones[] = { { "0532 111 22 33", "905321112233" },
                   { "532 111 22 33", "905321112233" },
                   { "+90 532 111 22 33", "905321112233" },
                   { "905321112233", "905321112233" } };
    for (const auto &c : phones)
        EXPECT_EQ(CreateGibInvoiceDialog::whatsAppNumber(c.typed), c.number) << c.typed;
}

// The short path stops after the upload, with a draft that still has to be signed, and then passes
// the draft's number on through a WhatsApp link.
TEST_F(GibDialogsTest, QuickPathUploadsTheDraftAndSharesItsNumber)
{
    configure();
    CreateGibInvoiceDialog *dialog = openInvoice(sale118());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QLabel>(dialog, "matrah")->text(), "₺100.00");
    EXPECT_EQ(child<QLabel>(dialog, "kdv")->text(), "₺18.00");
    EXPECT_EQ(child<QLabel>(dialog, "total")->text(), "₺118.00");
    EXPECT_EQ(child<QLineEdit>(dialog, "TCKN / VKN / Kimlik No")->text(), "11111111111");
    shoot("invoice_form");

    // Typed before the upload, since the share button shown afterwards uses it as the recipient.
    child<QLineEdit>(dialog, "Telefon (WhatsApp İçin)")->setText("0532 111 22 33");
    child<QPushButton>(dialog, "quick")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::draftSaved; },
                          10000))
            << dialog->errorText().toStdString();
    const GibInvoiceRecord record = *dialog->record();
    EXPECT_EQ(record.status, GibInvoiceStatus::pendingSms);
    const Json draft = *portal.service.draft(*record.gibUuid);
    EXPECT_EQ(draft["matrah"], "100.00");
    EXPECT_EQ(draft["hesaplanankdv"], "18.00");
    EXPECT_EQ(draft["odenecekTutar"], "118.00");
    // Saving the invoice queues one row for synchronisation, although uploading involves several
    // steps.
    EXPECT_EQ(outboxRows(), 1);
    EXPECT_EQ(portal.violations(), QStringList());
    shoot("invoice_draft_saved");

    child<QPushButton>(dialog, "WhatsApp İle Paylaş")->click();
    ASSERT_EQ(links->urls().size(), 1);
    const QUrl link = links->urls().first();
    EXPECT_EQ(link.path(), "/905321112233");
    // The message is percent-encoded inside the link, so it is decoded fully before the draft's
    // number is searched in it.
    EXPECT_TRUE(QUrlQuery(link).queryItemValue("text", QUrl::FullyDecoded).contains(*record.gibUuid));
}

// Goes through a code that is too short, a wrong one and the right one, and then opens the same
// sale again. The log is captured throughout to check that no secret was written to it.
TEST_F(GibDialogsTest, FullPathSignsWithTheCodeAndReopensSigned)
{
    // Starts before the account is saved, so that the log lines of that step are searched as well.
    test::CapturedLog log;
    configure();
    CreateGibInvoiceDialog *dialog = openInvoice(sale118());
    child<QPushButton>(dialog, "full")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::smsCode; },
                          10000))
            << dialog->errorText().toStdString();
    EXPECT_TRUE(child<QLabel>(dialog, "smsText")->text().contains("532*****67"));
    shoot("invoice_sms_code");

    // Remembered so that the next check can prove the four-digit code was turned down by the
    // dialog itself, without a request to the portal.
    const qsizetype sent = portal.service.requests().size();
    auto *code = child<QLineEdit>(dialog, "smsCode");
    code->setText("1234");
    child<QPushButton>(dialog, "sign")->click();
    EXPECT_EQ(dialog->errorText(), "Lütfen geçerli bir SMS onay kodu giriniz.");
    EXPECT_EQ(portal.service.requests().size(), sent);

    const QString right = *portal.service.pendingCode();
    // The wrong code must have six digits to get past the dialog's own check, and it must differ
    // from the right one even if that happens to be 000000.
    code->setText(right == "000000" ? "111111" : "000000");
    child<QPushButton>(dialog, "sign")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(dialog->errorText(), "İmzalama Başarısız: GİB Fatura Hatası: Girilen SMS şifresi hatalı.");
    // A wrong code leaves the dialog on the code step, so the draft is kept and the user can
    // simply try again.
    EXPECT_EQ(dialog->step(), CreateGibInvoiceDialog::Step::smsCode);
    shoot("invoice_wrong_code");

    code->setText(right);
    child<QPushButton>(dialog, "sign")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::signed_; },
                          10000))
            << dialog->errorText().toStdString();
    const QString uuid = *dialog->record()->gibUuid;
    EXPECT_EQ(portal.service.draftState(uuid), "signed");
    EXPECT_TRUE(dialog->record()->htmlContent);
    shoot("invoice_signed");

    // Opening the sale again shows its signed invoice instead of a new form.
    dialog->findChild<QPushButton *>("Tamamla")->click();
    // The closed dialog must be gone first, or openInvoice() could find it instead of the new one
    // and the check would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return host.findChildren<HostOverlay *>().isEmpty(); }, 5000));
    CreateGibInvoiceDialog *again = openInvoice(sale118());
    EXPECT_EQ(again->step(), CreateGibInvoiceDialog::Step::signed_);
    EXPECT_EQ(child<QLabel>(again, "signedUuid")->text(), "ETTN / UUID: " + uuid);
    // Still one draft: showing the signed invoice again did not upload anything.
    EXPECT_EQ(portal.service.draftCount(), 1);

    // Joined into one text so that a single search per secret covers every captured line.
    const QString all = test::CapturedLog::lines().join('\n');
    EXPECT_FALSE(all.contains("Gizli+1"));
    EXPECT_FALSE(all.contains(right));
}

// The portal takes the request and does not answer, so the client has to give up by itself. The
// form must then be usable again, and the second try must not leave two drafts.
TEST_F(GibDialogsTest, AStalledUploadShowsTheTimeOutAndTheRetryKeepsOneDraft)
{
    configure();
    CreateGibInvoiceDialog *dialog = openInvoice(sale118());
    portal.service.script({ "EARSIV_PORTAL_FATURA_OLUSTUR", portal_double::PortalScript::Kind::Stall,
                            {}, 0, 0, 1 });
    child<QPushButton>(dialog, "quick")->click();
    // The limit is longer than for the other steps because the client's own waiting time has to
    // run out before the error appears.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }, 15000));
    EXPECT_TRUE(dialog->errorText().contains("GİB portalı zamanında yanıt vermedi"))
            << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->step(), CreateGibInvoiceDialog::Step::form);
    shoot("invoice_timeout");

    child<QPushButton>(dialog, "quick")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->step() == CreateGibInvoiceDialog::Step::draftSaved; },
                          10000))
            << dialog->errorText().toStdString();
    EXPECT_EQ(portal.service.draftCount(), 1);
}

// Checks the order of two obstacles. The identifier is wrong from the start, yet the missing
// account is reported first; once there is an account, the identifier stops the sending.
TEST_F(GibDialogsTest, WithoutAnAccountNothingIsSentAndTheSettingsAreOffered)
{
    CreateGibInvoiceDialog *dialog = openInvoice(sale118());
    child<QLineEdit>(dialog, "TCKN / VKN / Kimlik No")->setText("123456789012");
    child<QPushButton>(dialog, "full")->click();
    QWidget *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = host.findChild<QWidget *>("gibSettingsMissing")); }));
    EXPECT_TRUE(portal.service.requests().isEmpty());
    shoot("invoice_settings_missing");
    child<QPushButton>(alert, "Ayarları Aç")->click();
    ASSERT_TRUE(waitUntil([&] { return host.findChild<GibSettingsDialog *>() != nullptr; }));
    // The settings open in addition to the invoice dialog, which keeps what has been typed in the
    // form.
    EXPECT_TRUE(host.findChild<CreateGibInvoiceDialog *>());

    // Configured now, the form's own checks speak before anything is sent.
    configure();
    child<QPushButton>(dialog, "full")->click();
    // The twelve-digit identifier now fails the form's check, so even with an account the request
    // list stays empty.
    EXPECT_TRUE(portal.service.requests().isEmpty());
}

// Tries an empty form, a wrong password and the right one, then saves and reopens. A connection
// test must not change the client that the rest of the shop uses; saving does.
TEST_F(GibDialogsTest, SettingsDialogTestsOnItsOwnClientAndSavesWithoutShowingThePassword)
{
    auto opening = GibSettingsDialog::show(&host, &box);
    Q_UNUSED(opening)
    GibSettingsDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.findChild<GibSettingsDialog *>()); }));
    // With both fields empty the answer is there right after the click and no request is made.
    child<QPushButton>(dialog, "test")->click();
    EXPECT_EQ(dialog->resultMessage(), "Lütfen kullanıcı kodu ve şifre giriniz.");
    EXPECT_TRUE(portal.service.requests().isEmpty());

    child<QLineEdit>(dialog, "username")->setText("kasa01");
    child<QLineEdit>(dialog, "password")->setText("yanlis");
    child<QAbstractButton>(dialog, "testMode")->click();
    child<QPushButton>(dialog, "test")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isTesting() && !dialog->resultMessage().isEmpty(); },
                          10000));
    EXPECT_EQ(dialog->resultMessage(), "❌ Hata: GİB Giriş Hatası: Kullanıcı adı veya şifre hatalı.");
    EXPECT_EQ(portal.service.requests().last().jp["assoscmd"], "ANONIM_GIRIS");
    // The shop's own client stays on the portal it was saved with.
    EXPECT_FALSE(box.read(gibEArsivClientProvider)->testMode());
    shoot("settings_wrong_password");

    child<QLineEdit>(dialog, "password")->setText("Gizli+1");
    child<QPushButton>(dialog, "test")->click();
    // Waits for the success mark and not just for some message, because the text of the failed
    // attempt may still be there.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isTesting() && dialog->resultMessage().startsWith("✅"); },
                          10000));
    shoot("settings_connected");
    child<QPushButton>(dialog, "save")->click();
    ASSERT_TRUE(waitUntil([&] { return host.findChildren<GibSettingsDialog *>().isEmpty(); }, 5000));
    EXPECT_TRUE(test::notificationTexts(host).contains("GİB e-Arşiv Portal bilgileri kaydedildi."));
    // The saved state holds the test mode chosen in the dialog together with the typed account,
    // and the shared client follows it from now on.
    EXPECT_EQ(box.read(gibCredentialsProvider)->state(),
              (GibCredentials { "kasa01", "Gizli+1", true, 20 }));
    EXPECT_TRUE(box.read(gibEArsivClientProvider)->testMode());

    // Reopened: the saved account without its password; saving with the field empty keeps it.
    auto again = GibSettingsDialog::show(&host, &box);
    Q_UNUSED(again)
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.findChild<GibSettingsDialog *>()); }));
    EXPECT_EQ(child<QLineEdit>(dialog, "username")->text(), "kasa01");
    EXPECT_TRUE(child<QLineEdit>(dialog, "password")->text().isEmpty());
    // A user name of blanks is refused: the dialog is still open after the click on save.
    child<QLineEdit>(dialog, "username")->setText("   ");
    child<QPushButton>(dialog, "save")->click();
    EXPECT_TRUE(host.findChild<GibSettingsDialog *>());
    child<QLineEdit>(dialog, "username")->setText("kasa02");
    child<QPushButton>(dialog, "save")->click();
    ASSERT_TRUE(waitUntil([&] { return host.findChildren<GibSettingsDialog *>().isEmpty(); }, 5000));
    // The password field was left empty, so the stored password stays while the user name changes
    // from kasa01 to kasa02.
    EXPECT_EQ(box.read(gibCredentialsProvider)->state().password, "Gizli+1");
    EXPECT_EQ(box.read(gibCredentialsProvider)->state().username, "kasa02");
}

} // namespace
} // namespace korvane
