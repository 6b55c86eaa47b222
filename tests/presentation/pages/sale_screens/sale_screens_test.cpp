/*
 * Checks the sale history, sale detail, partial payment and return screens by pressing their
 * widgets and comparing what they show with what was stored. The plain tests call the text, step
 * and amount rules directly, with no window or database. The fixture tests first record a sale
 * through the sales controller, then open a page with show(), look up widgets by object name and
 * click them. Afterwards they compare labels and notices with the database rows, the router's
 * location and the requests the recording terminal kept. Within one test the page and the
 * assertions share one container, one database and one terminal, so a sale has to exist before its
 * page is opened.
 */
#include "domain/utils/safe_money.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/sync_v4/sync_change_materializer.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"
#include "presentation/pages/sales/sale_detail_page.h"
#include "presentation/pages/sales/sale_partial_payment_dialog.h"
#include "presentation/pages/sales/sale_return_dialog.h"
#include "presentation/pages/sales/sale_screen_text.h"
#include "presentation/pages/sales/sales_history_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/recording_card_terminal.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The sale screens over a real legacy database, the real sales state holders, a router over
// the sales and collection routes and a recording terminal, in a window with the notification
// strip.
class SaleScreensTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Çay"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Şeker"));
        // A child path is joined to its parent's, so the detail screen is reached at
        // /sales/detail/<id> and the collection screen at /customers/<id>/collect. The navigation
        // tests compare whole locations of this form.
        std::vector<Route> routes {
            { .path = QStringLiteral("/sales"),
              .name = QStringLiteral("sales"),
              .children
              = { { .path = QStringLiteral("history"), .name = QStringLiteral("salesHistory") },
                  { .path = QStringLiteral("detail/:id"),
                    .name = QStringLiteral("saleDetail") } } },
            { .path = QStringLiteral("/customers"),
              .name = QStringLiteral("customers"),
              .children = { { .path = QStringLiteral(":id/collect"),
                              .name = QStringLiteral("customerCollect") } } },
        };
        // Starting at /sales, which none of the tests expects as a destination, means a later
        // location check can only pass if a click really navigated.
        router = std::make_shared<Router>(std::move(routes), nullptr, QStringLiteral("/sales"));
        // The container gets the same router and terminal objects that the fixture holds, so a
        // test can steer them and read them back. The sync trigger runs an empty function, so
        // recording a sale or a payment sets off no sync work in the middle of a test.
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(
                        std::make_shared<InMemoryPreferences>()),
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
                routerProvider.overrideWithValue(router),
                physicalCardPaymentServiceProvider.overrideWithValue(cards) });
    }

    // The order matters: pages are built with a reference to the container, so the window goes
    // first, then pending events run so that deferred deletions finish while the container is
    // still there. Only then are the container and, last of all, the base fixture's database torn
    // down.
    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        box.reset();
        LedgerDatabaseTest::TearDown();
    }

    // Records a sale through the same controller the screens use and returns a copy. The result is
    // dereferenced unchecked, so pass only sales the controller accepts. `paid` decides what is
    // owed: two at 20 with method "debt" and 0 paid leave 40.00 open.
    SaleEntity sell(const QString &customer,
                    const QList<SaleItemInput> &lines,
                    const QString &method,
                    double discount,
                    double paid)
    {
        return *box->read(salesControllerProvider)
                        ->createSale(customer, {}, lines, method, std::nullopt, discount, paid);
    }

    // Builds the page on the shared container, puts it in a fresh window and pumps events so that
    // its first content is there on return. Treat the returned pointer as good only until the next
    // show() or window.reset(), which destroy the window around it.
    template<class Page, class... Args>
    Page *show(QSize size, Args &&...args)
    {
        auto *page = new Page(*box, std::forward<Args>(args)...);
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        return page;
    }

    // The named widget, passing over dialogs that are closing (they go on the next turns).
    template<class W = QWidget>
    W *find(const QString &name) const
    {
        // A widget outside any overlay counts as it is; one inside an overlay counts only while
        // that overlay is not finishing. Hidden widgets are found too, so a result proves
        // existence and not visibility. The window must exist, because it is dereferenced without
        // a check.
        for (W *w : window->findChildren<W *>(name)) {
            const HostOverlay *overlay = HostOverlay::containing(w);
            if (!overlay || !overlay->isFinishing())
                return w;
        }
        return nullptr;
    }
    QString text(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The detail screen's partial payment dialog with `method` chosen.
    SalePartialPaymentDialog *openPayment(const QString &method)
    {
        // Needs a detail page on screen whose sale still has something to pay, since the button is
        // used without a null check. Events are pumped after the click so that the dialog's
        // widgets can be found.
        find<QPushButton>(QStringLiteral("partialPayment"))->click();
        processEvents();
        // This local `box` is the combo box and hides the container member of the same name.
        // findData() gives -1 for a method the combo does not list, which would clear the
        // selection, so `method` has to be one the dialog offers.
        auto *box = find<QComboBox>(QStringLiteral("methodBox"));
        box->setCurrentIndex(box->findData(method));
        return find<SalePartialPaymentDialog>(QStringLiteral("partialPaymentDialog"));
    }
    // Reads only the notice on display now; later ones wait until showNext(). It gives an empty
    // string when there is no window or no notice, so it can be called after the window was reset.
    QString notice() const { return window && window->shown() ? window->shown()->text : QString(); }
    // Reads the quantity straight from the table and not through a provider, so it shows what was
    // really stored. The product has to exist, as the first row is taken.
    double stock(const char *product)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                          { QString::fromLatin1(product) })
                .at(0)["quantity"]
                .get<double>();
    }

    // One recorder per test: `keys` lists the requests that reached the terminal, `committed` the
    // journal entries whose payment was stored, and `unreconciled` those that were charged but
    // could not be stored.
    std::shared_ptr<RecordingCardTerminal> cards = std::make_shared<RecordingCardTerminal>();
    std::shared_ptr<Router> router;
    // Declared before `window` on purpose of order: members are destroyed in reverse, so even
    // without TearDown the window and its page would go before the container they refer to.
    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
};

// The chip depends on the payment method alone, while the card's accent also depends on the
// status. "KART" shows that upper case is matched, and "cheque" shows that an unknown method keeps
// its raw text on a neutral background.
TEST(SaleScreenTextTest, HistoryChipsAndCardLooks)
{
    const struct
    {
        const char *method;
        const char *status;
        const char *label;
        QColor chip;
        QColor accent;
    } cases[] = {
        { "cash", "completed", "Nakit", QColor(0xE9, 0xF6, 0xEF), QColor(0x11, 0x87, 0x5D) },
        { "KART", "completed", "Kart", QColor(0xDB, 0xEA, 0xFE), QColor(0x11, 0x87, 0x5D) },
        { "debt", "completed", "Vadeli", QColor(0xFF, 0xED, 0xD5), QColor(0xD9, 0x77, 0x06) },
        { "mixed", "completed", "Karma", QColor(0xE9, 0xF6, 0xEF), QColor(0x11, 0x87, 0x5D) },
        // A cancelled credit sale takes the cancelled colours, not the credit ones.
        { "debt", "cancelled", "Vadeli", QColor(0xFF, 0xED, 0xD5), QColor(0xDC, 0x26, 0x26) },
        { "cheque", "completed", "cheque", QColor(0xF5, 0xF7, 0xF5), QColor(0x11, 0x87, 0x5D) },
    };
    for (const auto &c : cases) {
        SaleEntity sale;
        sale.paymentMethod = QString::fromLatin1(c.method);
        sale.status = QString::fromLatin1(c.status);
        const SaleChipLook chip = SaleScreenText::historyMethodChip(sale.paymentMethod);
        EXPECT_EQ(chip.text, QString::fromUtf8(c.label)) << c.method;
        EXPECT_EQ(chip.background, c.chip) << c.method;
        EXPECT_EQ(SaleScreenText::historyCardLook(sale).accent, c.accent)
                << c.method << ' ' << c.status;
    }
}

// Unknown values pass through untranslated. Statuses are matched by exact case, so "Completed"
// stays as it is, whereas the payment label accepts "Kart". "mixed" is also left raw here,
// although the history chip turns it into "Karma".
TEST(SaleScreenTextTest, DetailStatusChipAndPaymentLabel)
{
    const std::pair<const char *, const char *> statuses[] = {
        { "completed", "Tamamlandı" },  { "partial", "Kısmi Ödeme" },
        { "pending", "Bekliyor" },      { "cancelled", "İptal Edildi" },
        { "refunded", "İade Edildi" },  { "partially_refunded", "Kısmi İade" },
        { "processing", "processing" }, { "Completed", "Completed" },
    };
    for (const auto &[status, text] : statuses)
        EXPECT_EQ(SaleScreenText::detailStatusChip(QString::fromLatin1(status)).text,
                  QString::fromUtf8(text));
    EXPECT_EQ(SaleScreenText::detailStatusChip(QStringLiteral("processing")).background,
              QColor(0xF5, 0xF5, 0xF5));
    const std::pair<const char *, const char *> methods[] = {
        { "cash", "Nakit" },    { "Kart", "Kart" },   { "vadeli", "Vadeli" },
        { "havale", "Havale" }, { "mixed", "mixed" }, { "other", "other" },
    };
    for (const auto &[method, label] : methods)
        EXPECT_EQ(SaleScreenText::detailPaymentLabel(QString::fromLatin1(method)),
                  QString::fromUtf8(label));
}

TEST(SaleReturnStepperTest, StepsClampAndText)
{
    const struct
    {
        const char *saleType;
        double sold;
        int presses;
        double selected;
        const char *text;
    } cases[] = {
        { "piece", 3, 2, 2, "2 / 3" },
        { "piece", 3, 5, 3, "3 / 3" },
        { "weighed", 1.25, 3, 0.3, "0.30 / 1.25" },
        { "weighed", 1.25, 13, 1.25, "1.25 / 1.25" },
        // Without a sale type a fractional quantity still steps by a tenth.
        { "", 1.5, 2, 0.2, "0.20 / 1.50" },
    };
    for (const auto &c : cases) {
        SaleEntity sale;
        Json row = Json::object();
        row["id"] = "i1";
        row["product_id"] = "p1";
        row["quantity"] = c.sold;
        row["unit_price"] = 10.0;
        // For the empty case the key is left out altogether, so the step has to be worked out from
        // the quantity: 1.5 is not whole, hence tenths.
        if (*c.saleType)
            row["sale_type"] = c.saleType;
        sale.items = { row };
        SaleReturnDialog::Line line = SaleReturnDialog::linesOf(sale, {}).at(0);
        for (int i = 0; i < c.presses; ++i)
            line.selected = SaleReturnDialog::stepped(line, 1);
        // Tenths have no exact binary form, so repeated steps are compared with a tolerance.
        EXPECT_NEAR(line.selected, c.selected, 1e-9) << c.sold;
        EXPECT_EQ(SaleReturnDialog::quantityText(line), QString::fromLatin1(c.text));
        // Thirty presses are more than any case needs to get back to the start (13 at most), so
        // the surplus ones test the lower bound. The result must be exactly zero, with no tiny
        // remainder left from the tenths.
        for (int i = 0; i < 30; ++i)
            line.selected = SaleReturnDialog::stepped(line, -1);
        EXPECT_EQ(line.selected, 0.0);
    }
}

// Input follows Turkish notation: a dot groups thousands and a comma starts the kuruş. The debt is
// passed in kuruş, so 4000 means 40.00: "40,00" equals it and passes, while "40,01" is 4001 and is
// refused. An empty message means the amount is accepted.
TEST(SalePartialPaymentValidationTest, Amounts)
{
    const std::pair<const char *, const char *> cases[] = {
        { "", "Tutar girin" },
        { "  ", "Tutar girin" },
        { "0", "Geçerli tutar" },
        { "0,00", "Geçerli tutar" },
        { "abc",
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
        { "-5", "Tutar eksi olamaz." },
        { "1e3",
          "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül içerebilir (örn. "
          "1.250,50)." },
        { "12.50",
          "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın (örn. 1.250,50)." },
        { "12,505", "Virgülden sonra en fazla iki hane (kuruş) yazılabilir." },
        { "1.500", "Borçtan fazla olamaz" }, // one thousand five hundred, not 1,50
        { "40,01", "Borçtan fazla olamaz" },
        { "12,50", "" },
        { "40,00", "" },
        { "40", "" },
    };
    for (const auto &[input, message] : cases)
        EXPECT_EQ(SalePartialPaymentDialog::validationError(QString::fromUtf8(input), 4000),
                  QString::fromUtf8(message))
                << input;
    // The text refused above passes once the debt is 150000 kuruş, which shows that it was turned
    // down for its size and not for its form.
    EXPECT_EQ(SalePartialPaymentDialog::validationError(QStringLiteral("1.500"), 150000),
              QString());
    // A 75.30 sale with 25.10 paid leaves 50.20 in kuruş, which its own pre-filled text pays.
    EXPECT_EQ(SalePartialPaymentDialog::validationError(QStringLiteral("50,20"),
                                                        SafeMoney::toCents(75.30 - 25.10)),
              QString());
}

// Uses one cash sale without a customer and one credit sale for AYŞE, so that each filter below
// can tell the two apart.
TEST_F(SaleScreensTest, HistoryFiltersByChipAndSearchAndOpensTheDetail)
{
    const SaleEntity cash = sell(
            {}, { ledgerSaleLine(QStringLiteral("p1"), 1, 10) }, QStringLiteral("cash"), 0, 10);
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p2"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    auto *page = show<SalesHistoryPage>(QSize(1366, 768));
    EXPECT_TRUE(find(QStringLiteral("sale:") + cash.id));
    ASSERT_TRUE(find(QStringLiteral("sale:") + credit.id));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("chip:Tümü"))->isChecked());
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_history_1366"));
    grabToPng(window.get(), QSize(420, 768), QStringLiteral("sale_history_420"));

    find<QPushButton>(QStringLiteral("chip:Vadeli"))->click();
    processEvents();
    EXPECT_FALSE(find(QStringLiteral("sale:") + cash.id));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("chip:Vadeli"))->isChecked());
    // The method and cancelled chips exclude each other: choosing this one must release "Vadeli".
    // Neither sale is cancelled, so the list is empty and the message with its clear button takes
    // its place.
    find<QPushButton>(QStringLiteral("chip:İptal"))->click();
    processEvents();
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("chip:Vadeli"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("historyMessage")),
              QStringLiteral("Seçili filtrelere uygun satış bulunamadı."));
    // find() also returns hidden widgets, so visibility is checked separately, relative to the
    // page.
    ASSERT_TRUE(find<QPushButton>(QStringLiteral("clearFilters"))->isVisibleTo(page));

    // Clearing comes before the search because the cancelled chip alone would hide both sales, and
    // the missing cash sale would then say nothing about the search.
    find<QPushButton>(QStringLiteral("clearFilters"))->click();
    processEvents();
    // The search matches the customer's name; the cash sale has no customer and therefore drops
    // out.
    find<QLineEdit>(QStringLiteral("historySearch"))->setText(QStringLiteral("AYŞE"));
    processEvents();
    EXPECT_FALSE(find(QStringLiteral("sale:") + cash.id));

    // Coming back shows the search the controller kept.
    show<SalesHistoryPage>(QSize(1366, 768));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("historySearch"))->text(), QStringLiteral("AYŞE"));
    auto *card = find(QStringLiteral("sale:") + credit.id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("saleCustomer"))->text(),
              QStringLiteral("AYŞE"));
    // Only the router's location is checked after the click: it has to carry the id of this very
    // sale.
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/sales/detail/") + credit.id);
}

// Ten pieces at 10 make 100.00, less 10.00 gives 90.00, all of it paid. The subtotal and discount
// rows exist only when there is a discount, and the remaining row only when something is owed; the
// items total is the amount after the discount.
TEST_F(SaleScreensTest, PaymentSummaryWithAndWithoutDiscount)
{
    const SaleEntity discounted = sell(
            {}, { ledgerSaleLine(QStringLiteral("p1"), 10, 10) }, QStringLiteral("cash"), 10, 90);
    show<SaleDetailsPage>(QSize(1366, 768), discounted.id);
    EXPECT_EQ(text(QStringLiteral("paySubtotal")), QStringLiteral("100.00 TL"));
    EXPECT_EQ(text(QStringLiteral("payDiscount")), QStringLiteral("-10.00 TL"));
    EXPECT_EQ(text(QStringLiteral("payTotal")), QStringLiteral("90.00 TL"));
    EXPECT_EQ(text(QStringLiteral("itemsTotal")), QStringLiteral("90.00 TL"));
    EXPECT_EQ(text(QStringLiteral("payRemaining")), QStringLiteral("<none>"));
    EXPECT_EQ(text(QStringLiteral("customerRow")), QStringLiteral("Müşteri: Genel Müşteri"));

    const SaleEntity plain = sell(
            {}, { ledgerSaleLine(QStringLiteral("p1"), 2, 12.5) }, QStringLiteral("cash"), 0, 25);
    show<SaleDetailsPage>(QSize(1366, 768), plain.id);
    EXPECT_EQ(text(QStringLiteral("paySubtotal")), QStringLiteral("<none>"));
    EXPECT_EQ(text(QStringLiteral("payTotal")), QStringLiteral("25.00 TL"));
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Tamamlandı"));
    EXPECT_EQ(text(QStringLiteral("paymentRow")), QStringLiteral("Ödeme Yöntemi: Nakit"));

    // Action buttons are looked up by their Turkish caption, which doubles as their object name,
    // so changing the wording of a button breaks these lookups.
    find<QPushButton>(QStringLiteral("GİB e-Arşiv Fatura Kes (Ücretsiz)"))->click();
    // The invoice dialog does not have to be there right after the click, hence the wait. A null
    // name makes findChildren() match on the type alone.
    ASSERT_TRUE(waitUntil([&] { return find<CreateGibInvoiceDialog>(QString()) != nullptr; }));
    HostOverlay::containing(find<CreateGibInvoiceDialog>(QString()))->reject();

    // An id with no sale behind it must lead to a message in the page and not to an empty detail.
    show<SaleDetailsPage>(QSize(1366, 768), QStringLiteral("missing"));
    EXPECT_EQ(text(QStringLiteral("detailMessage")), QStringLiteral("Satış bulunamadı."));
}

// A cheese sold by weight beside two teas: each line counts in its own unit, the cheese in
// kilograms with its decimals, also after it has left the catalogue, and the invoice opened from
// here lists it so too.
TEST_F(SaleScreensTest, DetailLinesCountInTheirOwnUnits)
{
    addProduct(QStringLiteral("p3"), QStringLiteral("Kaşar"));
    // Set before the sale is made, so that the line is recorded for a weighed product.
    gateway.rawUpdate(QStringLiteral("UPDATE products SET sale_type = 'weighed' WHERE id = 'p3'"));
    SaleItemInput cheese = ledgerSaleLine(QStringLiteral("p3"), 1.75, 120);
    // The quantity of a weighed line is entered in thousandths of a kilogram: 1750 is 1.75 kg,
    // which at 120 per kg makes 210.00. With two teas at 10 the sale comes to the 230 paid below.
    cheese.quantity = 1750;
    cheese.productName = QStringLiteral("Kaşar");
    SaleItemInput tea = ledgerSaleLine(QStringLiteral("p1"), 2, 10);
    tea.productName = QStringLiteral("Çay");
    const SaleEntity sale = sell({}, { cheese, tea }, QStringLiteral("cash"), 0, 230);
    gateway.rawUpdate(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = 'p3'"));
    show<SaleDetailsPage>(QSize(1366, 768), sale.id);
    const auto texts = [&](const char *name) {
        QStringList found;
        // Collects every matching label and not just the first as find() does, because the test
        // compares the lines in the order they stand on the screen.
        for (const QLabel *label : window->findChildren<QLabel *>(QString::fromLatin1(name)))
            found << label->text();
        return found;
    };
    EXPECT_EQ(texts("quantityBadge"), (QStringList { "1,75 kg", "2" }));
    EXPECT_EQ(texts("unitPrice"), (QStringList { "120.00 TL / kg", "10.00 TL / adet" }));
    EXPECT_EQ(texts("lineAmount"), (QStringList { "210.00 TL", "20.00 TL" }));
    qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/weighed");
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_detail_weighed_1366"));

    find<QPushButton>(QStringLiteral("GİB e-Arşiv Fatura Kes (Ücretsiz)"))->click();
    CreateGibInvoiceDialog *dialog = nullptr;
    // The lambda assigns and tests in one go, so `dialog` is set as soon as the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = find<CreateGibInvoiceDialog>(QString())); }));
    QStringList lines;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(QStringLiteral(" (")))
            lines << label->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("Kaşar (1,75 kg)"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Çay (2 adet)"))) << lines.join('|').toStdString();
    HostOverlay::containing(dialog)->reject();
}

// Two at 20 on credit leave 40.00 open. The card is refused first and approved on the second try,
// and the same dialog has to carry both attempts.
TEST_F(SaleScreensTest, CreditSalePaidByCardInFullBecomesCompleted)
{
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p1"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    show<SaleDetailsPage>(QSize(1366, 768), credit.id);
    EXPECT_EQ(text(QStringLiteral("payRemaining")), QStringLiteral("40.00 TL"));
    auto *open = find<QPushButton>(QStringLiteral("partialPayment"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Kısmi Ödeme Yap (40.00 TL borç)"));
    grabToPng(window.get(), QSize(420, 900), QStringLiteral("sale_detail_420"));
    open->click();
    processEvents();
    auto *dialog = find<SalePartialPaymentDialog>(QStringLiteral("partialPaymentDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(QStringLiteral("remainingDebt")), QStringLiteral("Kalan borç: 40.00 TL"));
    // The field is filled with a comma because it has to pass the dialog's own amount check; the
    // labels around it use a dot.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("amountField"))->text(), QStringLiteral("40,00"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_partial_payment_dialog"));

    // A refused card records nothing and leaves the dialog open.
    cards->refusal
            = HardwareFailure(QStringLiteral("POS_NOT_READY"), QStringLiteral("Cihaz hazır değil"));
    auto *method = find<QComboBox>(QStringLiteral("methodBox"));
    method->setCurrentIndex(method->findData(QStringLiteral("card")));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    // Waits for the end of the attempt and not for the dialog to go: after a refusal the dialog
    // stays, which is also why this pointer may still be used.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSubmitting(); }));
    EXPECT_EQ(notice(),
              QStringLiteral("Kart işlemi onaylanmadı: POS_NOT_READY: Cihaz hazır değil"));
    EXPECT_EQ(box->read(salesControllerProvider)->findSaleById(credit.id)->paidAmount, 0.0);

    cards->refusal.reset();
    find<QPushButton>(QStringLiteral("Öde"))->click();
    // With nothing left to pay the refreshed page has no payment button, so its disappearance
    // marks the end of both the payment and the refresh.
    ASSERT_TRUE(waitUntil([&] { return !find<QPushButton>(QStringLiteral("partialPayment")); }));
    // One key for the whole dialog: the retry asked the terminal with the same one.
    ASSERT_EQ(cards->keys.size(), 2);
    EXPECT_EQ(cards->keys[0], cards->keys[1]);
    EXPECT_TRUE(cards->keys[0].startsWith(QStringLiteral("sale-partial-") + credit.id + u'-'));
    // The refused attempt was the first request and the approved one the second, so only the
    // second journal entry is committed.
    EXPECT_EQ(cards->committed, QStringList { QStringLiteral("journal-2") });
    EXPECT_TRUE(cards->unreconciled.isEmpty());
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Tamamlandı"));
    EXPECT_EQ(text(QStringLiteral("payRemaining")), QStringLiteral("<none>"));
    // Exactly one payment row for two attempts shows that the refusal wrote nothing, and the 40.00
    // payment cancels the 40.00 debt in the customer's balance.
    EXPECT_EQ(ledgerRows(QStringLiteral("type = 'payment' AND customer_id = 'c1'")).size(), 1u);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), 0.0);
}

// A transfer goes through the same dialog and the same recording as a card, but must never ask the
// terminal. Paying 12.50 of 40.00 leaves 27.50 and a partly paid status.
TEST_F(SaleScreensTest, TransferPaysPartOfTheDebtWithoutTheTerminal)
{
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p1"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    show<SaleDetailsPage>(QSize(1366, 768), credit.id);
    openPayment(QStringLiteral("transfer"));
    auto *amount = find<QLineEdit>(QStringLiteral("amountField"));
    amount->setText(QStringLiteral("12.50"));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    // The amount is checked within the click itself, so the error can be read without pumping
    // events.
    EXPECT_EQ(text(QStringLiteral("amountError")),
              QStringLiteral("Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın "
                             "(örn. 1.250,50)."));
    ASSERT_EQ(amount->text(), QStringLiteral("12.50")) << "refused, the dialog stays";
    amount->setText(QStringLiteral("12,50"));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    // The label is compared on each turn of the wait, because the row exists already and only its
    // figure changes, from 40.00 to 27.50.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("payRemaining")) == "27.50 TL"; }));
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Kısmi Ödeme"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("partialPayment"))->text(),
              QStringLiteral("Kısmi Ödeme Yap (27.50 TL borç)"));
    EXPECT_TRUE(cards->keys.isEmpty());
    const Rows paid = ledgerRows(QStringLiteral("type = 'payment'"));
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid.at(0)["payment_method"].get<QString>(), QStringLiteral("transfer"));
    EXPECT_EQ(notice(), QStringLiteral("12.50 TL ödeme alındı."));
}

TEST_F(SaleScreensTest, ApprovedCardIsRecordedEvenWhenTheScreenGoesMeanwhile)
{
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p1"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    // The terminal holds back its reply until this action is triggered, which lets the test act
    // while the card is in progress. The terminal keeps only a pointer, so the action has to live
    // until the payment has been settled.
    QAction answer;
    cards->answer = &answer;
    show<SaleDetailsPage>(QSize(1366, 768), credit.id);
    SalePartialPaymentDialog *dialog = openPayment(QStringLiteral("card"));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    // While the terminal waits the dialog cannot be closed and a second press starts nothing.
    EXPECT_FALSE(HostOverlay::containing(dialog)->isDismissible());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("İptal"))->isEnabled());
    // This press comes while the first is still waiting; the single key below shows that it did
    // not reach the terminal.
    find<QPushButton>(QStringLiteral("Öde"))->click();
    EXPECT_EQ(cards->keys.size(), 1);

    // The window goes away, then the terminal approves: the payment is still recorded.
    window.reset();
    processEvents();
    answer.trigger();
    ASSERT_TRUE(waitUntil([&] { return !cards->committed.isEmpty(); }));
    EXPECT_DOUBLE_EQ(box->read(salesControllerProvider)->findSaleById(credit.id)->paidAmount, 40.0);
    EXPECT_TRUE(cards->unreconciled.isEmpty());
}

// The card is charged but the payment cannot be stored. The dialog must remember the approved
// charge, so that pressing again only repeats the recording.
TEST_F(SaleScreensTest, FailedRecordingMarksTheCardAndTheRetryDoesNotChargeAgain)
{
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p1"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    // Each insert into financial_transactions now aborts. The sale itself was made beforehand, so
    // only the payment's ledger row runs into this.
    gateway.execute(QStringLiteral("CREATE TRIGGER saleafter_fail BEFORE INSERT ON "
                                   "financial_transactions BEGIN SELECT RAISE(ABORT, 'disk dolu'); "
                                   "END"));
    show<SaleDetailsPage>(QSize(1366, 768), credit.id);
    SalePartialPaymentDialog *dialog = openPayment(QStringLiteral("card"));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSubmitting(); }));
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Ödeme kaydedilemedi; mutabakat gerekiyor: ")))
            << notice();
    EXPECT_EQ(cards->unreconciled, QStringList { QStringLiteral("journal-1") });
    // The paid amount is still 0.0 after the failure, so the sale is not marked as paid without a
    // matching ledger row.
    EXPECT_DOUBLE_EQ(box->read(salesControllerProvider)->findSaleById(credit.id)->paidAmount, 0.0);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("amountField"))->text(), QStringLiteral("40,00"));

    // Has to go before the next press, otherwise the retry would fail in the same way.
    gateway.execute(QStringLiteral("DROP TRIGGER saleafter_fail"));
    find<QPushButton>(QStringLiteral("Öde"))->click();
    ASSERT_TRUE(waitUntil([&] { return !find<QPushButton>(QStringLiteral("partialPayment")); }));
    // Still one request after two presses: the retry stored the charge that was already approved,
    // and journal-1, marked for reconciliation before, is now committed.
    EXPECT_EQ(cards->keys.size(), 1);
    EXPECT_EQ(cards->committed, QStringList { QStringLiteral("journal-1") });
    EXPECT_EQ(ledgerRows(QStringLiteral("type = 'payment' AND customer_id = 'c1'")).size(), 1u);
    // The failure notice is still on display, so it is moved on to reach the one from the
    // successful retry.
    window->showNext();
    EXPECT_EQ(notice(), QStringLiteral("40.00 TL ödeme alındı."));
}

TEST_F(SaleScreensTest, ReturnOfADiscountedSaleShowsWhatTheRefundRecords)
{
    // 3 × 10 with 3.00 off: each piece refunds 9.00, not its 10.00 list price.
    const SaleEntity sale = sell(QStringLiteral("c1"),
                                 { ledgerSaleLine(QStringLiteral("p1"), 3, 10) },
                                 QStringLiteral("cash"),
                                 3,
                                 27);
    // Taken after the sale, so the later comparisons measure only what the returns put back.
    const double stockBefore = stock("p1");
    show<SaleDetailsPage>(QSize(1366, 768), sale.id);
    find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
    processEvents();
    ASSERT_TRUE(find<SaleReturnDialog>(QStringLiteral("saleReturnDialog")));
    EXPECT_EQ(text(QStringLiteral("refundTotal")), QStringLiteral("0.00 TL"));
    auto *confirm = find<QPushButton>(QStringLiteral("İadeyi Onayla"));
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    EXPECT_EQ(text(QStringLiteral("refundTotal")), QStringLiteral("9.00 TL"));
    // Blanks around the reason do not count: " a " is a single letter and too short, while "Bozuk"
    // is enough to enable the button.
    find<QLineEdit>(QStringLiteral("reasonField"))->setText(QStringLiteral(" a "));
    EXPECT_FALSE(confirm->isEnabled());
    find<QLineEdit>(QStringLiteral("reasonField"))->setText(QStringLiteral("Bozuk"));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("refundMethod"))->currentData().toString(),
              QStringLiteral("cash"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_return_dialog"));
    confirm->click();
    EXPECT_EQ(notice(), QStringLiteral("İade tamamlandı. 9.00 TL iade edildi."));
    // One piece comes back to stock, and the refund and the ledger row both carry the 9.00 that
    // the dialog announced.
    EXPECT_DOUBLE_EQ(stock("p1"), stockBefore + 1);
    const Rows refunds = gateway.rawQuery(QStringLiteral("SELECT amount FROM refunds"));
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_DOUBLE_EQ(refunds.at(0)["amount"].get<double>(), 9.0);
    const Rows ledger = ledgerRows(QStringLiteral("type = 'refund'"));
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_DOUBLE_EQ(ledger.at(0)["amount"].get<double>(), 9.0);
    // The screen shows the return: its state and what was paid back.
    processEvents();
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("Kısmi İade"));
    EXPECT_EQ(text(QStringLiteral("payRefunded")), QStringLiteral("-9.00 TL"));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_detail_after_partial_return"));

    // The rest: the dialog offers only the two still there, and they come back.
    window->showNext();
    find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
    processEvents();
    // Three sold less one returned leaves two; the piece already returned is not offered again.
    EXPECT_EQ(text(QStringLiteral("quantity:0")), QStringLiteral("0 / 2"));
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("plus:0"))->isEnabled()) << "no third";
    EXPECT_EQ(text(QStringLiteral("refundTotal")), QStringLiteral("18.00 TL"));
    find<QLineEdit>(QStringLiteral("reasonField"))->setText(QStringLiteral("Kalanı iade"));
    find<QPushButton>(QStringLiteral("İadeyi Onayla"))->click();
    processEvents();
    EXPECT_EQ(notice(), QStringLiteral("İade tamamlandı. 18.00 TL iade edildi."));
    EXPECT_DOUBLE_EQ(stock("p1"), stockBefore + 3);
    // 9.00 and 18.00 add up to the 27.00 the customer paid, so the discount is neither refunded
    // nor lost when a sale is returned in parts.
    EXPECT_DOUBLE_EQ(gateway.rawQuery(QStringLiteral("SELECT SUM(amount) AS s FROM refunds"))
                             .at(0)["s"]
                             .get<double>(),
                     27.0);
    // Returned in full: no more actions, the state says so.
    processEvents();
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("İade Edildi"));
    EXPECT_EQ(text(QStringLiteral("payRefunded")), QStringLiteral("-27.00 TL"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("actionBar")), nullptr);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_detail_after_full_return"));
}

// The dialog is filled in against a state that changes before it is confirmed. The confirmation
// has to be judged by what the database holds then, not by the two pieces the dialog still shows
// as chosen.
TEST_F(SaleScreensTest, AReturnAnotherWorkstationTookFirstIsRefusedAndTheDetailShowsIt)
{
    const SaleEntity sale = sell(QStringLiteral("c1"),
                                 { ledgerSaleLine(QStringLiteral("p1"), 2, 10) },
                                 QStringLiteral("cash"),
                                 0,
                                 20);
    show<SaleDetailsPage>(QSize(1366, 768), sale.id);
    find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
    processEvents();
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    find<QLineEdit>(QStringLiteral("reasonField"))->setText(QStringLiteral("Geri getirdi"));
    // Meanwhile the other workstation's return of both pieces is pulled, as a cycle applies it.
    Json line = Json::object();
    // The pulled refund has to name the sale's real line, and its id is only known from the table.
    line["sale_item_id"]
            = gateway.rawQuery(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"),
                               { sale.id })
                      .at(0)["id"];
    line["quantity"] = 2;
    Json refund = Json::object();
    refund["id"] = "r-there";
    refund["sale_id"] = sale.id;
    refund["refund_method"] = "cash";
    refund["reason"] = "Geri getirdi";
    refund["items"] = Json::array({ line });
    // The change is wrapped as a pulled revision from another device, so that it takes the sync
    // path and not that of a local return.
    Json pulled = Json::object();
    pulled["revision"] = 1;
    pulled["mutation_id"] = "m-refund-there";
    pulled["device_id"] = "kasa-2";
    pulled["entity_type"] = "refund";
    pulled["entity_id"] = "r-there";
    pulled["operation"] = "UPSERT";
    pulled["payload"] = refund;
    pulled["created_at"] = "2026-12-17T08:00:00.000Z";
    // Applied inside one transaction, so the refund and its effects are stored together or not at
    // all.
    gateway.transaction([&] { SyncChangeMaterializer::apply(gateway, pulled); });

    find<QPushButton>(QStringLiteral("İadeyi Onayla"))->click();
    processEvents();
    EXPECT_EQ(notice(), QStringLiteral("İade işlemi tamamlanamadı: Satış iade edilemez."));
    // The single row is the pulled refund; the refused return added none of its own.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT id FROM refunds")).size(), 1u);
    // The screen no longer offers what is gone.
    EXPECT_EQ(text(QStringLiteral("statusChip")), QStringLiteral("İade Edildi"));
    EXPECT_EQ(text(QStringLiteral("payRefunded")), QStringLiteral("-20.00 TL"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("actionBar")), nullptr);
}

// Nothing was paid on this sale, so there is no money to hand back, and the customer's balance has
// to be the only refund method on offer.
TEST_F(SaleScreensTest, UnpaidCreditSaleRefundsOnlyToTheBalance)
{
    const SaleEntity credit = sell(QStringLiteral("c1"),
                                   { ledgerSaleLine(QStringLiteral("p1"), 2, 20) },
                                   QStringLiteral("debt"),
                                   0,
                                   0);
    show<SaleDetailsPage>(QSize(1366, 768), credit.id);
    find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
    processEvents();
    auto *method = find<QComboBox>(QStringLiteral("refundMethod"));
    ASSERT_EQ(method->count(), 1);
    EXPECT_EQ(method->currentData().toString(), QStringLiteral("balance"));
    // One of the two pieces is worth 20.00, which leaves 20.00 of the 40.00 debt.
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    find<QLineEdit>(QStringLiteral("reasonField"))->setText(QStringLiteral("Fazla"));
    find<QPushButton>(QStringLiteral("İadeyi Onayla"))->click();
    processEvents();
    // The balance refund settles part of the debt: what is left to pay follows it.
    EXPECT_EQ(text(QStringLiteral("payRemaining")), QStringLiteral("20.00 TL"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("partialPayment"))->text(),
              QStringLiteral("Kısmi Ödeme Yap (20.00 TL borç)"));
}

// With the engine switched on, a payment on a single sale is turned away: a named credit sale is
// sent to the customer's collection screen, and one without a customer only gets a notice.
TEST_F(SaleScreensTest, CoreNextPointsToTheCollectionScreen)
{
    const SaleEntity named = sell(QStringLiteral("c1"),
                                  { ledgerSaleLine(QStringLiteral("p1"), 1, 10) },
                                  QStringLiteral("debt"),
                                  0,
                                  0);
    const SaleEntity walkIn = sell(
            {}, { ledgerSaleLine(QStringLiteral("p1"), 1, 10) }, QStringLiteral("cash"), 0, 10);
    // Set before either page is opened, so both work under the new engine from the start.
    box->read(coreNextSalesEngineEnabledProvider)->setState(true);
    auto *page = show<SaleDetailsPage>(QSize(1366, 768), walkIn.id);
    // Opened directly because this sale is fully paid, and its page therefore has no payment
    // button to press.
    SalePartialPaymentDialog::open(page, box.get(), walkIn, 500);
    processEvents();
    EXPECT_EQ(notice(),
              QStringLiteral("İsimsiz veya peşin satışlar için tekil kısmi ödeme "
                             "desteklenmemektedir."));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("collectionRedirect")));

    page = show<SaleDetailsPage>(QSize(1366, 768), named.id);
    find<QPushButton>(QStringLiteral("partialPayment"))->click();
    processEvents();
    ASSERT_TRUE(find<QWidget>(QStringLiteral("collectionRedirect")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("partialPaymentDialog")));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_core_next_redirect"));
    find<QPushButton>(QStringLiteral("Tahsilat Ekranına Git"))->click();
    // The location carries the customer's id and not the sale's, as collection works on the
    // customer's whole account.
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c1/collect"));
}

} // namespace
} // namespace korvane::test
