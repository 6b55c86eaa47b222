/*
 * Exercises the customer picker against the real list controllers, from searching and paging to
 * adding a customer inside the picker. openPicker() builds the widget with callbacks that record
 * into `host`, mounts it and waits for the list; the cases then act on the widgets and compare
 * `host`, the search providers and the customer rows. A search reaches its provider after a pause,
 * so cases that depend on the filtered list wait for the provider first and call settle() after
 * that. The sales and orders setups share one container but keep separate search texts.
 */
#include "presentation/widgets/customer_picker_widget.h"

#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "providers/customers/customer_list_providers.h"
#include "support/widget_screenshot.h"

#include <QHBoxLayout>
#include <QListView>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>

namespace korvane::test {
namespace {

// Adds the recording callbacks and list helpers that the picker cases need on top of the shared
// screen fixture.
class CustomerPickerTest : public CustomerScreenTest
{
protected:
    // What the picker has handed out so far. Lists are kept instead of a last value so that a case
    // can also see that nothing arrived, or that something arrived once.
    struct Host
    {
        QList<CustomerEntity> selected;
        QList<CustomerEntity> added;
        int cleared = 0;
    };

    // A picker alone in a window; `withAdded` passes onCustomerAdded as the order wizard does.
    CustomerPickerWidget *openPicker(const CustomerPickerConfig &config,
                                     std::optional<CustomerEntity> selected = std::nullopt,
                                     bool withAdded = false,
                                     QSize size = QSize(600, 800))
    {
        CustomerPickerWidget::Callbacks callbacks;
        // The callbacks write to a member of the fixture, which outlives the window because
        // TearDown() destroys the window first.
        callbacks.onCustomerSelected = [this](const CustomerEntity &c) { host.selected << c; };
        callbacks.onClearSelection = [this] { ++host.cleared; };
        // Left unset otherwise. With it set, a customer from the add form arrives in `added` and
        // not in `selected`, so a case has to wait on the list that fits its flag.
        if (withAdded)
            callbacks.onCustomerAdded = [this](const CustomerEntity &c) { host.added << c; };
        auto *picker = new CustomerPickerWidget(*box, config, std::move(selected),
                                                std::move(callbacks), withAdded);
        mount(picker, size);
        settle(picker);
        return picker;
    }

    // Waits until the bound list has loaded and the picker shows it.
    void settle(CustomerPickerWidget *picker)
    {
        // The controller finishes before the widget reflects it, so events run in between and the
        // widget's own state is checked last. A search still in its pause does not count as
        // loading: called too early, this returns with the old rows.
        waitUntil([&] { return !salesList()->state().isLoading(); });
        processEvents();
        waitUntil([&] { return picker->listState() != u"loading"; });
    }

    std::shared_ptr<CustomersController> salesList()
    {
        // Goes through the picker's own configuration, so it reaches the controller that the sales
        // picker uses in this container.
        return salesCustomerPickerConfig().readController(*box);
    }

    // Counts model rows, which include the progress row while a page loads: 50 customers then give
    // 51.
    static int rows(CustomerPickerWidget *picker) { return picker->listView()->model()->rowCount(); }

    void seedMany(int n)
    {
        // Counting from 1000 keeps the numbers at four digits, so they sort as text in the same
        // order as by value. The byte arrays are named locals because the pointers passed on must
        // stay valid during the call.
        for (int i = 0; i < n; ++i) {
            const QByteArray id = "m" + QByteArray::number(1000 + i);
            const QByteArray name = "MÜŞTERİ " + QByteArray::number(1000 + i);
            addCustomer({ .id = id.constData(), .name = name.constData() });
        }
    }

    // Not cleared by openPicker(), so a case that opens several pickers collects across them
    // unless it resets this itself.
    Host host;
};

TEST_F(CustomerPickerTest, TheSearchWaitsForAPauseAndTheClearButtonSendsAtOnce)
{
    addCustomer({ .id = "c1", .name = "AYŞE" });
    addCustomer({ .id = "c2", .name = "BEKİR" });
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    EXPECT_EQ(rows(picker), 2);
    // The listener holds its own share of the list, so the list stays alive for as long as the
    // listener does, even after the test body has returned.
    auto sent = std::make_shared<QStringList>();
    box->listen(salesCustomerSearchQueryProvider, picker, [&, sent] {
        *sent << box->read(salesCustomerSearchQueryProvider)->state();
    });

    QTest::keyClicks(picker->searchField(), QStringLiteral("bek"));
    // The picker's own text follows the keys at once; the provider watched by the listener does
    // not.
    EXPECT_EQ(picker->searchText(), "bek");
    EXPECT_TRUE(picker->clearButton()->isVisible());
    EXPECT_TRUE(sent->isEmpty()) << "nothing before the pause";
    ASSERT_TRUE(waitUntil([&] { return !sent->isEmpty(); }, 3000));
    // Gives a second update the chance to arrive, so that the comparison would catch one update
    // per key.
    processEvents();
    EXPECT_EQ(*sent, QStringList { "bek" }) << "one update with the whole text";
    settle(picker);
    EXPECT_EQ(rows(picker), 1);

    click(picker->clearButton());
    EXPECT_EQ(*sent, (QStringList { "bek", "" })) << "the clear is sent at once";
    EXPECT_EQ(picker->searchField()->text(), "");
    EXPECT_TRUE(picker->clearButton()->isHidden());
    settle(picker);
    EXPECT_EQ(rows(picker), 2);
    processEvents(10);
    EXPECT_EQ(sent->size(), 2) << "and no delayed update follows it";
}

TEST_F(CustomerPickerTest, TheNextPageIsAskedForWithinFourHundredPixelsOfTheEnd)
{
    // With pages of 50, these rows make two full pages and a last one of 20.
    seedMany(120);
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    ASSERT_EQ(rows(picker), 50);
    QScrollBar *bar = picker->listView()->verticalScrollBar();
    // Guards the positions used below: with a short range, a point 401 px before the end would lie
    // near the top and prove little.
    ASSERT_GT(bar->maximum(), 500);
    bar->setValue(bar->maximum() - 401);
    processEvents();
    EXPECT_EQ(rows(picker), 50) << "401 px before the end is not yet the end";
    // While a page loads, the list ends in a progress row and asks for nothing more.
    box->read(customerLoadingMoreProvider)->setState(true);
    processEvents();
    EXPECT_EQ(rows(picker), 51);
    // Row 50 is the first one after the 50 customers, so it is the progress row, which has no name
    // to show.
    EXPECT_TRUE(picker->listView()->model()->index(50, 0).data().toString().isEmpty());
    // The maximum is read again because the progress row may have changed the scroll range.
    bar->setValue(bar->maximum() - 400);
    processEvents();
    EXPECT_EQ(salesList()->state().valueOrNull()->size(), 50);
    box->read(customerLoadingMoreProvider)->setState(false);
    processEvents();
    EXPECT_EQ(rows(picker), 50);

    // The scroll bar reports a move just when its value changes. Stepping out to 401 px first
    // makes the next line a real change, wherever the bar was left when the progress row went
    // away.
    bar->setValue(bar->maximum() - 401);
    bar->setValue(bar->maximum() - 400);
    // Waiting for at least 100 and then expecting exactly 100 catches a scroll that loads two
    // pages at once.
    ASSERT_TRUE(waitUntil([&] { return rows(picker) >= 100; }));
    EXPECT_EQ(rows(picker), 100);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return rows(picker) == 120; }));
    EXPECT_FALSE(salesList()->hasMoreData());
}

TEST_F(CustomerPickerTest, TheBannerShowsTheChosenCustomerAndItsBalance)
{
    // The debt mark follows the sign of the raw balance and not the rounded amount, so -0.004
    // reads "₺0.00 (Borç)". The amount itself is shown without a sign: -1500.257 becomes 1500.26.
    // A Turkish number appears in its national form with a leading 0, while a German one keeps its
    // code, set off by a space.
    const struct
    {
        double balance;
        const char *phone;
        const char *phoneText;
        const char *balanceText;
    } cases[] = {
        { -0.004, "", "Telefon Yok", "Bakiye: ₺0.00 (Borç)" },
        { 12.5, "+905321112233", "0532 111 22 33", "Bakiye: ₺12.50" },
        { -1500.257, "+49151234", "+49 151234", "Bakiye: ₺1500.26 (Borç)" },
    };
    for (const auto &c : cases) {
        // Never written to the database: the banner works from the entity handed in, and shows its
        // name without turning it into capitals.
        CustomerEntity chosen;
        chosen.id = QStringLiteral("x");
        chosen.name = QStringLiteral("Çağla Öztürk");
        chosen.phone = QString::fromUtf8(c.phone);
        chosen.balance = c.balance;
        CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig(), chosen);
        ASSERT_TRUE(picker->banner()->isVisible());
        // Finds labels by object name and reads them unchecked, so renaming one of these labels in
        // the widget breaks this case.
        const auto text = [&](const char *name) {
            return picker->banner()->findChild<QLabel *>(QString::fromLatin1(name))->text();
        };
        EXPECT_EQ(text("customerPickerBannerName"), "Çağla Öztürk");
        EXPECT_EQ(text("customerPickerBannerPhone"), QString::fromUtf8(c.phoneText));
        EXPECT_EQ(text("customerPickerBannerBalance"), QString::fromUtf8(c.balanceText));
        click(picker->banner()->findChild<QPushButton *>(QStringLiteral("customerPickerRemove")));
    }
    // One removal per case, added up over the three pickers because `host` is not reset between
    // them.
    EXPECT_EQ(host.cleared, 3);
}

TEST_F(CustomerPickerTest, AnEmptyResultOffersToAddTheSearchedNameWhichIsSavedAndHandedOver)
{
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    EXPECT_EQ(picker->listState(), "empty");
    EXPECT_EQ(picker->emptyAddButton()->text(), "Yeni Müşteri Ekle");
    QTest::keyClicks(picker->searchField(), QStringLiteral("xyz"));
    // settle() alone would return too early here, since the list counts as loaded until the search
    // text has been sent.
    ASSERT_TRUE(waitUntil(
            [&] { return box->read(salesCustomerSearchQueryProvider)->state() == u"xyz"; }, 3000));
    settle(picker);
    EXPECT_EQ(picker->emptyAddButton()->text(), "\"xyz\" Ekle");
    test::grabToPng(window.get(), QSize(600, 800), QStringLiteral("customer_picker_empty"));

    click(picker->emptyAddButton());
    CustomerPickerAddForm *form = picker->addForm();
    ASSERT_TRUE(form);
    // The add form takes over the searched text as typed; the capitals come with saving.
    EXPECT_EQ(form->fields()->nameField()->text(), "xyz");
    chooseCountry(form->fields()->countryButton(), QStringLiteral("DE"));
    // The zero in front is dropped and the chosen country's code added: 0151 2345678 becomes
    // +491512345678.
    type(form->fields()->phoneField(), QStringLiteral("0151 2345678"));
    test::grabToPng(window.get(), QSize(600, 800), QStringLiteral("customer_picker_add_form"));
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !host.selected.isEmpty(); }));
    EXPECT_EQ(host.selected.front().name, "XYZ");
    EXPECT_EQ(host.selected.front().phone, "+491512345678");
    EXPECT_EQ(json::text(customerRow(host.selected.front().id), "name"), "XYZ");
    EXPECT_EQ(shownNotice(), "XYZ eklendi ve seçildi.");
    // The form closes while events run, after the customer has been handed over, so `form` must
    // not be used past this point.
    processEvents();
    EXPECT_FALSE(picker->addForm());
    EXPECT_EQ(picker->searchText(), "") << "the search is cleared once a customer is handed over";
    EXPECT_EQ(box->read(salesCustomerSearchQueryProvider)->state(), "");
}

TEST_F(CustomerPickerTest, TheAddFormChecksTheNameOnSaveAndCancelKeepsTheSearch)
{
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    // The button is clicked without waiting for the pause, so the text that has to survive the
    // cancel is the one in the field.
    QTest::keyClicks(picker->searchField(), QStringLiteral("ali"));
    click(picker->newCustomerButton());
    CustomerPickerAddForm *form = picker->addForm();
    ASSERT_TRUE(form);
    type(form->fields()->nameField(), QStringLiteral("  "));
    EXPECT_TRUE(form->fields()->nameError()->isHidden());
    click(form->saveButton());
    processEvents();
    EXPECT_EQ(form->fields()->nameError()->text(), "Ad zorunludur");
    EXPECT_TRUE(customerRows().empty());
    click(form->cancelButton());
    processEvents();
    EXPECT_FALSE(picker->addForm());
    EXPECT_EQ(picker->searchField()->text(), "ali");
    EXPECT_TRUE(host.selected.isEmpty());
}

TEST_F(CustomerPickerTest, ChoosingTheStoredCustomerInEitherDialogHandsItOverWithoutWriting)
{
    addCustomer({ .id = "c-ayse", .name = "AYŞE YILMAZ", .phone = "+905321112233" });
    debt(QStringLiteral("d1"), QStringLiteral("c-ayse"), 75, at(1));
    // The first case matches name and phone, the second just the phone. They lead to different
    // dialogs, and the button that picks the stored customer is labelled differently in each.
    const struct
    {
        const char *name;
        const char *answer;
    } cases[] = {
        { "ayşe yılmaz", "Mevcut Müşteriyi Seç" },
        { "fatma", "Mevcut Müşteriyi Seç (AYŞE YILMAZ)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Without this reset the second case would find the customer of the first and pass its
        // wait at once.
        host = {};
        // The order wizard hears of it through onCustomerAdded.
        CustomerPickerWidget *picker = openPicker(ordersCustomerPickerConfig(), std::nullopt, true);
        click(picker->newCustomerButton());
        CustomerPickerAddForm *form = picker->addForm();
        ASSERT_TRUE(form);
        form->fields()->nameField()->setText(QString::fromUtf8(c.name));
        type(form->fields()->phoneField(), QStringLiteral("532 111 22 33"));
        click(form->saveButton());
        // Wrapped to compare the characters; two plain C strings would be compared by address.
        if (QByteArray(c.name) == "fatma") {
            EXPECT_EQ(duplicateText(),
                      "Telefon Numarası Kayıtlı|Bu telefon numarası (0532 111 22 33) sistemde "
                      "başka bir müşteriye aittir:\n\n👤 Mevcut Müşteri: AYŞE YILMAZ\n\nYine de "
                      "\"FATMA\" adıyla YENİ bir müşteri kaydı açmak istiyor musunuz?");
            test::grabToPng(window.get(), QSize(600, 800),
                            QStringLiteral("customer_picker_phone_conflict"));
        } else {
            test::grabToPng(window.get(), QSize(600, 800),
                            QStringLiteral("customer_picker_exact_duplicate"));
        }
        answerDuplicate(QString::fromUtf8(c.answer));
        ASSERT_TRUE(waitUntil([&] { return !host.added.isEmpty(); }));
        EXPECT_TRUE(host.selected.isEmpty());
        EXPECT_EQ(host.added.front().id, "c-ayse");
        EXPECT_EQ(host.added.front().phone, "+905321112233");
        // The balance was never typed into the form, so it shows that the stored record is handed
        // over and not one built from the input.
        EXPECT_DOUBLE_EQ(host.added.front().balance, -75);
        EXPECT_EQ(shownNotice(), "AYŞE YILMAZ seçildi.");
        processEvents();
        EXPECT_FALSE(picker->addForm());
        EXPECT_EQ(customerRows().size(), 1u);
    }
}

TEST_F(CustomerPickerTest, APhoneConflictCanStillOpenANewAccountOrBeLeft)
{
    addCustomer({ .id = "c-ayse", .name = "AYŞE YILMAZ", .phone = "+905321112233" });
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    click(picker->newCustomerButton());
    CustomerPickerAddForm *form = picker->addForm();
    form->fields()->nameField()->setText(QStringLiteral("fatma"));
    type(form->fields()->phoneField(), QStringLiteral("532 111 22 33"));
    click(form->saveButton());
    answerDuplicate(QStringLiteral("Vazgeç"));
    // Comparing the pointers proves that the same form is still there, not a new one with the same
    // content.
    EXPECT_EQ(picker->addForm(), form) << "the form stays open";
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(customerRows().size(), 1u);

    // Nothing is typed again: the second attempt relies on the input having survived the refusal,
    // and raises the same question.
    click(form->saveButton());
    answerDuplicate(QStringLiteral("Yine de Yeni Kayıt Aç"));
    ASSERT_TRUE(waitUntil([&] { return !host.selected.isEmpty(); }));
    // No onCustomerAdded was passed this time, so a newly created customer arrives through the
    // selection callback.
    EXPECT_EQ(host.selected.front().name, "FATMA");
    EXPECT_EQ(customerRows().size(), 2u);
}

TEST_F(CustomerPickerTest, AFailedWriteHandsNothingOverAndKeepsTheForm)
{
    failCustomerWrites();
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig());
    click(picker->newCustomerButton());
    CustomerPickerAddForm *form = picker->addForm();
    type(form->fields()->nameField(), QStringLiteral("Veli"));
    click(form->saveButton());
    // Both conditions are needed: the saving flag is also clear before a save has begun, and the
    // notice shows that the attempt was made.
    ASSERT_TRUE(waitUntil([&] { return !shownNotice().isEmpty() && !form->isSaving(); }));
    EXPECT_TRUE(shownNotice().startsWith(QStringLiteral("Müşteri eklenirken hata: ")))
            << shownNotice();
    EXPECT_TRUE(host.selected.isEmpty()) << "an unsaved customer is never handed over";
    EXPECT_EQ(picker->addForm(), form);
    EXPECT_EQ(form->fields()->nameField()->text(), "Veli");
    EXPECT_TRUE(form->saveButton()->isEnabled());
}

TEST_F(CustomerPickerTest, TheSalesAndOrdersPickersSearchApart)
{
    addCustomer({ .id = "c1", .name = "AYŞE" });
    addCustomer({ .id = "c2", .name = "BEKİR" });
    // Built by hand because openPicker() mounts a single picker, and mounting a second would
    // destroy the first. Both use the same container, so a shared search text would show up in the
    // other list. The empty callbacks are enough, as nothing is chosen here.
    auto *screen = new QWidget;
    auto *layout = new QHBoxLayout(screen);
    auto *sales = new CustomerPickerWidget(*box, salesCustomerPickerConfig(), std::nullopt, {});
    auto *orders = new CustomerPickerWidget(*box, ordersCustomerPickerConfig(), std::nullopt, {});
    layout->addWidget(sales);
    layout->addWidget(orders);
    mount(screen, QSize(1100, 700));
    settle(sales);
    settle(orders);
    ASSERT_EQ(rows(orders), 2);
    QTest::keyClicks(sales->searchField(), QStringLiteral("bek"));
    ASSERT_TRUE(waitUntil(
            [&] { return box->read(salesCustomerSearchQueryProvider)->state() == u"bek"; }, 3000));
    settle(sales);
    EXPECT_EQ(rows(sales), 1);
    EXPECT_EQ(rows(orders), 2);
    // Neither the other picker's provider nor the general customer search may pick up the text.
    EXPECT_EQ(box->read(ordersCustomerSearchQueryProvider)->state(), "");
    EXPECT_EQ(box->read(customerSearchQueryProvider)->state(), "");

    // The same in the other direction, now with a filter already active on the sales side that has
    // to stay as it is.
    QTest::keyClicks(orders->searchField(), QStringLiteral("ay"));
    ASSERT_TRUE(waitUntil(
            [&] { return box->read(ordersCustomerSearchQueryProvider)->state() == u"ay"; }, 3000));
    settle(orders);
    EXPECT_EQ(rows(orders), 1);
    EXPECT_EQ(rows(sales), 1);
    EXPECT_EQ(box->read(salesCustomerSearchQueryProvider)->state(), "bek");
}

TEST_F(CustomerPickerTest, TheSearchRowStandsSideBySideFromFourHundredEightyPixels)
{
    addCustomer({ .id = "c1", .name = "AYŞE YILMAZ", .phone = "+905321112233" });
    // A customer without a name gives the sort order an edge case, used by the tap at the end.
    addCustomer({ .id = "c2", .name = "", .phone = "" });
    addCustomer({ .id = "c3", .name = "ışıl" });
    debt(QStringLiteral("d1"), QStringLiteral("c1"), 40.25, at(1));
    CustomerEntity chosen = *customers->findById(QStringLiteral("c3"));
    CustomerPickerWidget *picker = openPicker(salesCustomerPickerConfig(), chosen, false,
                                              QSize(480, 800));
    // Ties the window size to the width that decides the layout: no margin is taken off, so 480
    // and 479 below are the exact widths on both sides of the switch.
    EXPECT_EQ(picker->searchField()->parentWidget()->width(), 480);
    EXPECT_TRUE(picker->isSearchRowSideBySide());
    EXPECT_EQ(picker->searchField()->y(), picker->newCustomerButton()->y());
    test::grabToPng(window.get(), QSize(480, 800), QStringLiteral("customer_picker_480"));
    window->resize(QSize(479, 800));
    processEvents();
    EXPECT_FALSE(picker->isSearchRowSideBySide());
    EXPECT_LT(picker->searchField()->y(), picker->newCustomerButton()->y());
    // Once stacked, the button takes the whole row.
    EXPECT_EQ(picker->newCustomerButton()->width(), 479);
    test::grabToPng(window.get(), QSize(479, 800), QStringLiteral("customer_picker_479"));
    // The order is the empty name, AYŞE YILMAZ, then this one. It was seeded in lower case, so the
    // capitals are made with Turkish rules, ı becoming I.
    EXPECT_EQ(picker->listView()->model()->index(2, 0).data().toString(), "IŞIL");

    // A row tap hands that customer to the host.
    QListView *list = picker->listView();
    // Item views take mouse input on their viewport, and visualRect() is given in viewport
    // coordinates, so the two have to be used together.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(host.selected.size(), 1);
    EXPECT_EQ(host.selected.front().id, "c2") << "the empty name sorts first";
}

} // namespace
} // namespace korvane::test
