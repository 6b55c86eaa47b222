#include "presentation/pages/sales/checkout_customer_bar.h"

#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "presentation/widgets/customer_picker_widget.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/customers/customer_list_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/settings/settings_providers.h"
#include "support/widget_screenshot.h"

#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane::test {
namespace {

// The bar as the checkout uses it: over the real cart state holder, its customer shown from
// the cart and every choice handed back to it, in a window over a real legacy database.
class CheckoutCustomerBarTest : public CustomerScreenTest
{
protected:
    void open(QSize size = QSize(1366, 768))
    {
        flow = box->read(salesFlowProvider);
        auto *screen = new QWidget;
        auto *column = new QVBoxLayout(screen);
        bar = new CheckoutCustomerBar(
                *box, [this](std::optional<CustomerEntity> c) { flow->selectCustomer(c); });
        column->addWidget(bar);
        column->addStretch(1);
        box->listen(salesFlowProvider, bar, [this] {
            bar->setCustomer(flow->state().selectedCustomer);
        });
        bar->setCustomer(flow->state().selectedCustomer);
        mount(screen, size);
        waitUntil([&] { return box->read(settingsNotifierProvider)->state().hasValue(); });
        processEvents();
    }

    static CustomerEntity person(const QString &name, const QString &phone, double balance)
    {
        CustomerEntity c;
        c.id = QStringLiteral("c-") + name;
        c.name = name;
        c.phone = phone;
        c.balance = balance;
        return c;
    }

    CustomerSelectionSheet *openSheet()
    {
        QPointer<HostOverlay> overlay = bar->openCustomerSelection();
        auto *sheet = overlay->findChild<CustomerSelectionSheet *>();
        waitUntil([&] { return sheet->picker()->listState() != u"loading"; });
        processEvents();
        return sheet;
    }

    // An overlay on its way out counts as closed: it deletes itself once its animation ends.
    bool pickerOpen() const
    {
        for (auto *sheet : window->findChildren<CustomerSelectionSheet *>())
            if (HostOverlay *overlay = HostOverlay::containing(sheet); !overlay->isFinishing())
                return true;
        return false;
    }

    bool storedPrintReceipt()
    {
        return gateway.rawQuery(QStringLiteral("SELECT print_receipt FROM settings LIMIT 1"), {})
                       .front()["print_receipt"]
                       .get<int>()
                != 0;
    }

    std::shared_ptr<SalesFlowNotifier> flow;
    CheckoutCustomerBar *bar = nullptr;
};

TEST_F(CheckoutCustomerBarTest, ShowsTheChooserAloneWithoutACustomer)
{
    open();
    EXPECT_TRUE(bar->selectChip()->isVisible());
    EXPECT_EQ(bar->selectChip()->text(), "Müşteri Seç");
    EXPECT_FALSE(bar->customerPart()->isVisible());
    EXPECT_FALSE(bar->clearChip()->isVisible());
    EXPECT_TRUE(bar->receiptToggle()->isVisible());
    EXPECT_LT(bar->receiptToggle()->geometry().right(), bar->selectChip()->geometry().left());
    grabToPng(window.get(), QSize(1366, 120), QStringLiteral("sale_customer_bar_empty_1366"));
    grabToPng(window.get(), QSize(420, 120), QStringLiteral("sale_customer_bar_empty_420"));
}

TEST_F(CheckoutCustomerBarTest, ShowsTheBalanceStateOfTheChosenCustomer)
{
    struct Case
    {
        CustomerEntity customer;
        QString avatar, caption, amount;
        QColor color;
        bool phoneShown;
    };
    const QColor green(0x11, 0x87, 0x5D), red(0xDC, 0x26, 0x26), grey(0x6B, 0x72, 0x80);
    const Case cases[] = {
        { person("ayşe yılmaz", "05321234567", -250.5), "A", "Geçmiş Borç", "₺250.50", red, true },
        { person("Bekir", "", 0), "B", "Borç Yok", "₺0.00", grey, false },
        { person("Ceren", "05551112233", 12), "C", "Alacak", "₺12.00", green, true },
        { person("", "", 0), "?", "Borç Yok", "₺0.00", grey, false },
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.customer.name.toStdString());
        flow->selectCustomer(c.customer);
        processEvents();
        EXPECT_FALSE(bar->selectChip()->isVisible());
        EXPECT_TRUE(bar->customerPart()->isVisible());
        EXPECT_TRUE(bar->clearChip()->isVisible());
        EXPECT_EQ(bar->avatar()->text(), c.avatar);
        EXPECT_EQ(bar->balanceCaption()->text(), c.caption);
        EXPECT_EQ(bar->balanceAmount()->text(), c.amount);
        EXPECT_TRUE(bar->balanceAmount()->styleSheet().contains(c.color.name()));
        EXPECT_TRUE(bar->avatar()->styleSheet().contains(c.customer.balance < 0 ? red.name()
                                                                                : green.name()));
        EXPECT_EQ(bar->phoneLabel()->isVisible(), c.phoneShown);
    }
    flow->selectCustomer(
            person("Ayşe Yılmaz Çok Uzun Soyadlı Müşteri Hanım", "05321234567", -250.5));
    processEvents();
    grabToPng(window.get(), QSize(1366, 120), QStringLiteral("sale_customer_bar_debt_1366"));
    grabToPng(window.get(), QSize(420, 120), QStringLiteral("sale_customer_bar_debt_420"));
    EXPECT_TRUE(bar->nameLabel()->text().endsWith(QStringLiteral("…")));
}

TEST_F(CheckoutCustomerBarTest, ClearingFallsBackFromCreditToCash)
{
    open();
    flow->selectCustomer(person("Ayşe", "", -10));
    flow->setPaymentMethod(QStringLiteral("debt"));
    processEvents();
    click(bar->clearChip());
    EXPECT_FALSE(flow->state().selectedCustomer.has_value());
    EXPECT_EQ(flow->state().paymentMethod, "cash");
    EXPECT_TRUE(bar->selectChip()->isVisible());
}

TEST_F(CheckoutCustomerBarTest, PicksACustomerThroughTheRealPicker)
{
    addCustomer({ .id = "c1", .name = "AYŞE", .phone = "05321234567" });
    addCustomer({ .id = "c2", .name = "BEKİR" });
    debt(QStringLiteral("t1"), QStringLiteral("c2"), 80, QStringLiteral("2026-01-05T10:00:00"));
    open(QSize(1366, 768));
    click(bar->selectChip());
    auto *sheet = window->findChild<CustomerSelectionSheet *>();
    ASSERT_TRUE(pickerOpen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->picker()->listState() == u"list"; }));
    processEvents();
    auto *overlay = qobject_cast<OverlayDialog *>(HostOverlay::containing(sheet));
    ASSERT_NE(overlay, nullptr) << "a dialog from 600 wide";
    EXPECT_LE(overlay->card()->width(), 450);
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("sale_customer_bar_picker_1366"));

    QListView *list = sheet->picker()->listView();
    int bekir = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString().contains(QStringLiteral("BEKİR")))
            bekir = r;
    ASSERT_GE(bekir, 0);
    QTest::mouseClick(list->viewport(),
                      Qt::LeftButton,
                      {},
                      list->visualRect(list->model()->index(bekir, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !pickerOpen(); }));
    ASSERT_TRUE(flow->state().selectedCustomer.has_value());
    EXPECT_EQ(flow->state().selectedCustomer->id, "c2");
    EXPECT_EQ(bar->balanceCaption()->text(), "Geçmiş Borç");
    EXPECT_EQ(bar->balanceAmount()->text(), "₺80.00");

    // "Kaldır" on the banner of the chosen customer clears the cart's choice and closes.
    sheet = openSheet();
    ASSERT_TRUE(sheet->picker()->banner()->isVisible());
    auto *remove = sheet->picker()->banner()->findChild<QPushButton *>();
    ASSERT_NE(remove, nullptr);
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return !pickerOpen(); }));
    EXPECT_FALSE(flow->state().selectedCustomer.has_value());

    // The close button changes nothing.
    flow->selectCustomer(person("Ayşe", "", 0));
    sheet = openSheet();
    click(sheet->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !pickerOpen(); }));
    EXPECT_EQ(flow->state().selectedCustomer->name, "Ayşe");
}

TEST_F(CheckoutCustomerBarTest, ACustomerCreatedInThePickerBecomesTheCartsCustomer)
{
    open();
    CustomerSelectionSheet *sheet = openSheet();
    click(sheet->picker()->newCustomerButton());
    CustomerPickerAddForm *form = sheet->picker()->addForm();
    ASSERT_TRUE(form);
    form->fields()->nameField()->setText(QStringLiteral("Deniz Kaya"));
    type(form->fields()->phoneField(), QStringLiteral("532 444 55 66"));
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return flow->state().selectedCustomer.has_value(); }));
    EXPECT_EQ(flow->state().selectedCustomer->phone, "+905324445566");
    EXPECT_TRUE(waitUntil([&] { return !pickerOpen(); }));
    EXPECT_EQ(bar->nameLabel()->toolTip(), flow->state().selectedCustomer->name);
    EXPECT_EQ(customerRows().size(), 1u);
}

TEST_F(CheckoutCustomerBarTest, OpensAsASheetBelowSixHundredWide)
{
    addCustomer({ .id = "c1", .name = "AYŞE" });
    for (const int width : { 599, 600 }) {
        SCOPED_TRACE(width);
        open(QSize(width, 800));
        CustomerSelectionSheet *sheet = openSheet();
        HostOverlay *overlay = HostOverlay::containing(sheet);
        EXPECT_EQ(qobject_cast<BottomSheet *>(overlay) != nullptr, width < 600);
        EXPECT_EQ(qobject_cast<OverlayDialog *>(overlay) != nullptr, width >= 600);
        if (width == 599) {
            EXPECT_LE(sheet->width(), 500);
            EXPECT_NEAR(sheet->mapTo(window.get(), QPoint()).x() + sheet->width() / 2, width / 2, 2)
                    << "centred";
            grabToPng(
                    window.get(), QSize(width, 800), QStringLiteral("sale_customer_bar_sheet_599"));
        }
        click(sheet->closeButton());
        ASSERT_TRUE(waitUntil([&] { return !pickerOpen(); }));
    }
}

TEST_F(CheckoutCustomerBarTest, TheReceiptToggleWritesTheFlagAloneAndShowsTheStoredState)
{
    open();
    ASSERT_TRUE(storedPrintReceipt());
    EXPECT_EQ(bar->receiptToggle()->toolTip(), "Otomatik Fiş Yazdırma Açık");
    // A change made elsewhere after the bar showed the row must survive the toggle.
    gateway.execute(QStringLiteral("UPDATE settings SET business_name = 'Yeni Ad'"));

    bool hiddenDuringWrite = false;
    box->listen(settingsNotifierProvider, bar, [&] {
        if (box->read(settingsNotifierProvider)->state().isLoading())
            hiddenDuringWrite = bar->receiptToggle()->isHidden();
    });
    click(bar->receiptToggle());
    processEvents();
    EXPECT_TRUE(hiddenDuringWrite);
    EXPECT_FALSE(storedPrintReceipt());
    EXPECT_TRUE(bar->receiptToggle()->isVisible());
    EXPECT_EQ(bar->receiptToggle()->toolTip(), "Otomatik Fiş Yazdırma Kapalı");
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT business_name FROM settings"), {})
                      .front()["business_name"]
                      .get<QString>(),
              "Yeni Ad");
    grabToPng(window.get(), QSize(420, 120), QStringLiteral("sale_customer_bar_receipt_off_420"));

    click(bar->receiptToggle());
    processEvents();
    EXPECT_TRUE(storedPrintReceipt());
    EXPECT_EQ(bar->receiptToggle()->toolTip(), "Otomatik Fiş Yazdırma Açık");
}

TEST_F(CheckoutCustomerBarTest, AFailedToggleWriteComesBackWithTheStoredStateAndARedNotice)
{
    open();
    gateway.execute(QStringLiteral("CREATE TRIGGER settings_refuse BEFORE UPDATE OF print_receipt"
                                   " ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    click(bar->receiptToggle());
    processEvents();
    EXPECT_TRUE(storedPrintReceipt());
    EXPECT_TRUE(bar->receiptToggle()->isVisible()) << "not hidden for good";
    EXPECT_EQ(bar->receiptToggle()->toolTip(), "Otomatik Fiş Yazdırma Açık");
    ASSERT_TRUE(window->shown().has_value());
    EXPECT_EQ(window->shown()->text, "Fiş yazdırma ayarı kaydedilemedi.");
    EXPECT_EQ(window->shown()->backgroundColor, QColor(0xDC, 0x26, 0x26));
}

} // namespace
} // namespace korvane::test
