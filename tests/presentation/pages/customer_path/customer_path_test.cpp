/*
 * Walks one customer from the first form to a listed debt by clicking the real widgets, then
 * checks how overlays stack among sibling widgets. The fixture rebuilds the provider container
 * with the app's routes, a recording link opener and a signed-in owner, and shows the router view
 * inside the notification host. Actions go in through widgets found by object name; results come
 * back as the router's location, the notices, the recorded links and the database rows. The steps
 * of the long test share one customer and one ledger, so each depends on the rows and the cleared
 * notices left by those before it.
 */
#include "config/app_routes.h"
#include "platform/shell/recording_link_opener.h"
#include "presentation/app_pages.h"
#include "presentation/pages/customers/customer_card.h"
#include "presentation/pages/customers/customer_details_dialogs.h"
#include "presentation/pages/customers/customer_details_page.h"
#include "presentation/pages/customers/customer_form_page.h"
#include "presentation/pages/customers/customers_page.h"
#include "presentation/pages/customers/debt_reminder_dialog.h"
#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/router_view.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/country_code_picker.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/link_opener_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "support/settled_holder.h"
#include "support/widget_screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::test {
namespace {

// An owner's round through the customer screens as the program shows them: the shell and its
// router over the real route table, the real state holders over a real legacy database with its
// ledger triggers, a recording link opener and the store fixture's clock on a March morning. Every
// step is read back from the SQLite rows.
class CustomerPathTest : public CustomerScreenTest
{
protected:
    void SetUp() override
    {
        CustomerScreenTest::SetUp();
        const AuthUser owner(AuthUser::Fields { .id = QStringLiteral("u1"),
                                                .name = QStringLiteral("Ayşe"),
                                                .role = UserRole::owner });
        // The base fixture's overrides are extended, not replaced, so the screens keep its set and
        // gain the route pages, the recording opener and an API client that addresses only the
        // local machine.
        std::vector<ProviderOverride> overrides = customerOverrides();
        overrides.push_back(AppPages::routePages());
        overrides.push_back(linkOpenerProvider.overrideWithValue(links));
        overrides.push_back(apiClientProvider.overrideWithValue(
                std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))));
        // Assigning a new container straight into `box` would build it while the old one was still
        // alive, since unique_ptr frees its former object last. The reset makes sure the two never
        // exist side by side.
        box.reset();
        box = std::make_unique<Container>(std::move(overrides));
        // Signed in as the sign-in holder reports it, once it has found no stored session: the
        // router's guards, the shell's tabs and the current user all follow the holder.
        const auto auth = box->read(authNotifierProvider);
        // The state may be set by hand only after the holder has settled; a result of its own
        // arriving later could put it over the owner set here.
        ASSERT_TRUE(test::waitUntilSettled(*auth));
        auth->setState(AppState<AuthUser>::success(owner));
        // The view takes the container as a raw pointer, so it has to be created after `box` holds
        // its final container; a pointer to the former one would dangle.
        view = new RouterView(*box->read(routerProvider), box.get());
        window = std::make_unique<AppNotificationHost>(view);
        window->resize(1366, 768);
        window->show();
        processEvents();
    }

    QString location() const { return view->router().current().state.location; }

    // Gives null when the current page is of another class, so asserting on the result checks both
    // that a page is shown and that it is the expected one.
    template<class P>
    P *front() const
    {
        return qobject_cast<P *>(view->currentPage());
    }

    // The dialog content of kind `T` open over the window, once shown.
    template<class T>
    T *openDialog()
    {
        T *found = nullptr;
        // Each poll starts from null again, so a dialog seen in an earlier poll but hidden since
        // is not returned. Hidden dialogs are skipped, which matters because the path opens
        // ManualDebtDialog twice, and of several visible ones the last found wins. After a timeout
        // the result is null, which callers have to assert on.
        waitUntil([&] {
            found = nullptr;
            for (T *o : window->findChildren<T *>()) {
                if (o->isVisible())
                    found = o;
            }
            return found != nullptr;
        });
        return found;
    }

    // The notice on show comes first, followed by those still waiting, so a text counts as
    // reported even while another one occupies the strip.
    QStringList notices() const
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &n : window->waiting())
            texts << n.text;
        return texts;
    }

    // Waits for `text` among the notices, then clears the strip for the next step.
    ::testing::AssertionResult noticeShown(const QString &text)
    {
        if (!waitUntil([&] { return notices().contains(text); }))
            return ::testing::AssertionFailure() << notices().join(u'|').toStdString();
        // Moves through the whole queue, not just the matching notice. Anything left over would
        // turn up in a later step, and the refused deletion compares the complete list.
        while (window->shown())
            window->showNext();
        return ::testing::AssertionSuccess();
    }

    // The rows of `sql` on the customer, each as its values joined by blanks, reals as "%.2f".
    QStringList rowsOf(const char *sql, const QString &id)
    {
        QStringList lines;
        for (const Json &row : gateway.rawQuery(QString::fromUtf8(sql), { Json(id) })) {
            QStringList values;
            for (const auto &[key, value] : row.items()) {
                Q_UNUSED(key);
                if (value.is_null())
                    values << QStringLiteral("<null>");
                else if (value.is_number_float())
                    values << QString::number(value.get<double>(), 'f', 2);
                else if (value.is_number())
                    values << QString::number(value.get<qint64>());
                else
                    values << value.get<QString>();
            }
            lines << values.join(u' ');
        }
        return lines;
    }

    void shoot(const char *name) { grabToPng(window.get(), window->size(), QString::fromLatin1(name)); }

    // The same object is handed to the provider and kept here, so the test can read back the links
    // that the screens ask to open.
    std::shared_ptr<RecordingLinkOpener> links = std::make_shared<RecordingLinkOpener>();
    RouterView *view = nullptr;
};

// Debt is a negative balance, and the path moves it in known amounts: 0.00, then -250.75 after the
// single debt, -1150.75 after the plan (1000 owed, 100 paid down) and -1100.75 after the
// collection of 50. Pointers and locations that later lines depend on are asserted, so the test
// stops there; plain values are only expected, so one wrong value does not hide the others.
TEST_F(CustomerPathTest, AddChargeFinanceCollectRemindAndSeeTheDebtInTheList)
{
    ASSERT_TRUE(view->shell());
    EXPECT_EQ(location(), AppRoutes::home);

    // 1. The customers tab, its "Yeni Müşteri" button, and a German number.
    click(view->shell()->navBar()->findChild<QAbstractButton *>(QStringLiteral("navItem:Müşteriler")));
    ASSERT_EQ(location(), AppRoutes::customers);
    auto *list = front<CustomersPage>();
    ASSERT_TRUE(list);
    processEvents();
    shoot("customer_path_1_empty_list");
    auto *add = list->findChild<QPushButton *>(QStringLiteral("newCustomerButton"));
    ASSERT_TRUE(add && add->isVisible());
    EXPECT_EQ(add->text(), QStringLiteral("Yeni Müşteri"));
    click(add);
    ASSERT_EQ(location(), AppRoutes::customerAdd());
    auto *form = front<CustomerFormPage>();
    ASSERT_TRUE(form);
    type(form->fields()->nameField(), QStringLiteral("ışıl iğdir"));
    chooseCountry(form->fields()->countryButton(), QStringLiteral("DE"));
    EXPECT_EQ(form->fields()->country().name, QStringLiteral("Almanya"));
    // Typed the way it is dialled inside Germany. The stored form drops the blank and the leading
    // 0 and puts the chosen country's prefix in front: 0151 2345678 becomes +49 and 1512345678.
    type(form->fields()->phoneField(), QStringLiteral("0151 2345678"));
    processEvents();
    shoot("customer_path_1_form");
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return location() == AppRoutes::customers; }))
            << "the saved form goes back to the list";
    const Rows added = gateway.rawQuery(
            QStringLiteral("SELECT id, name, phone, balance FROM customers WHERE id != ''"));
    ASSERT_EQ(added.size(), 1u);
    const QString id = json::text(added[0], "id");
    EXPECT_EQ(json::text(added[0], "name"), QStringLiteral("IŞIL İĞDİR")) << "Turkish capitals";
    EXPECT_EQ(json::text(added[0], "phone"), QStringLiteral("+491512345678"));
    EXPECT_EQ(added[0]["balance"].get<double>(), 0.0);
    EXPECT_TRUE(noticeShown(QStringLiteral("IŞIL İĞDİR eklendi.")));

    // The new card opens the account.
    CustomerCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The single = stores the card and also yields it as the condition, so the wait ends as
        // soon as the list has built a card for the new id.
        return card = list->findChild<CustomerCard *>(QStringLiteral("customerCard:") + id);
    }));
    click(card);
    ASSERT_EQ(location(), AppRoutes::customerDetail(id));
    auto *detail = front<CustomerDetailsPage>();
    ASSERT_TRUE(detail);
    // Looks the button up afresh on every call instead of keeping a pointer, since the account
    // screen rebuilds its parts after each ledger write and an earlier button may be gone. A null
    // result after the wait means no such button appeared.
    const auto button = [&](const QString &name) {
        QPushButton *found = nullptr;
        waitUntil([&] { return found = detail->findChild<QPushButton *>(name); });
        return found;
    };
    ASSERT_TRUE(button(QStringLiteral("Borç Ekle")));
    processEvents();
    shoot("customer_path_2_detail_empty");

    // 2. A one-time debt with a comma.
    clock->advanceMs(60'000);
    click(button(QStringLiteral("Borç Ekle")));
    auto *debt = openDialog<ManualDebtDialog>();
    ASSERT_TRUE(debt);
    type(debt->findChild<QLineEdit *>(QStringLiteral("amountField")), QStringLiteral("250,75"));
    shoot("customer_path_2_debt_dialog");
    click(debt->findChild<QPushButton *>(QStringLiteral("submitButton")));
    EXPECT_TRUE(noticeShown(QStringLiteral("Borç hareketi eklendi.")));
    // The comma is read as the decimal mark. Nothing is paid at this point, so debt_amount equals
    // the full amount and the balance drops by the same 250.75.
    EXPECT_EQ(rowsOf("SELECT type, amount, paid_amount, debt_amount, created_at FROM "
                     "financial_transactions WHERE customer_id = ? ORDER BY rowid",
                     id),
              QStringList { "manual_debt 250.75 0.00 250.75 2026-03-10T10:01:00.000" });
    EXPECT_EQ(rowsOf("SELECT balance FROM customers WHERE id = ?", id), QStringList { "-250.75" });

    // 3. A plan of 1000 with 100 down in three.
    clock->advanceMs(60'000);
    click(button(QStringLiteral("Borç Ekle")));
    auto *plan = openDialog<ManualDebtDialog>();
    ASSERT_TRUE(plan);
    click(plan->findChild<QPushButton *>(QStringLiteral("planMode")));
    ASSERT_TRUE(plan->isPlanMode());
    type(plan->findChild<QLineEdit *>(QStringLiteral("amountField")), QStringLiteral("1000"));
    type(plan->findChild<QLineEdit *>(QStringLiteral("downPaymentField")), QStringLiteral("100"));
    auto *count = plan->findChild<QComboBox *>(QStringLiteral("countBox"));
    // The entry is chosen by its data value 3, not by its position. If there were none, findData
    // would give -1 and clear the selection, and the summary below would not match.
    count->setCurrentIndex(count->findData(3));
    // The figures follow from the two fields: 1000 less 100 down leaves 900, and 900 over three
    // months is 300 each. The first due date, 9 April, lies 30 days after 10 March.
    EXPECT_EQ(plan->findChild<QLabel *>(QStringLiteral("planSummary"))->text(),
              QStringLiteral("Peşinat: ₺100.00 • Kalan: ₺900.00\nAylık Taksit: 3 x ₺300.00\n"
                             "İlk Ödeme: 09.04.2026 (Her ayın 9. günü)"));
    shoot("customer_path_3_plan_dialog");
    click(plan->findChild<QPushButton *>(QStringLiteral("submitButton")));
    EXPECT_TRUE(noticeShown(QStringLiteral("Taksitli borç planı başarıyla oluşturuldu.")));
    EXPECT_EQ(rowsOf("SELECT total_amount, down_payment, installment_count, status FROM "
                     "customer_installment_plans WHERE customer_id = ?",
                     id),
              QStringList { "1000.00 100.00 3 active" });
    // The later installments keep the day of the first, the 9th of May and of June, and all three
    // start unpaid. The down payment is not counted against any of them.
    EXPECT_EQ(rowsOf("SELECT installment_no, amount, paid_amount, due_date, status FROM "
                     "customer_installments WHERE customer_id = ? ORDER BY installment_no",
                     id),
              (QStringList { "1 300.00 0.00 2026-04-09 pending", "2 300.00 0.00 2026-05-09 pending",
                             "3 300.00 0.00 2026-06-09 pending" }));
    EXPECT_EQ(rowsOf("SELECT balance FROM customers WHERE id = ?", id), QStringList { "-1150.75" });

    // 4. Fifty on the first installment, from its row in the account.
    clock->advanceMs(60'000);
    // The account names each installment row after its database id, so the id is read first to
    // find the right widget.
    const QString firstId = json::text(
            gateway.rawQuery(QStringLiteral("SELECT id FROM customer_installments WHERE "
                                            "customer_id = ? AND installment_no = 1"),
                             { Json(id) })
                    .at(0),
            "id");
    QWidget *firstRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        firstRow = detail->findChild<QWidget *>(QStringLiteral("installment:") + firstId);
        return firstRow && firstRow->isVisible();
    }));
    processEvents();
    shoot("customer_path_3_detail_with_plan");
    click(firstRow->findChild<QPushButton *>(QStringLiteral("collectButton")));
    auto *pay = openDialog<PayInstallmentDialog>();
    ASSERT_TRUE(pay);
    type(pay->findChild<QLineEdit *>(QStringLiteral("amountField")), QStringLiteral("50"));
    shoot("customer_path_4_pay_dialog");
    click(pay->findChild<QPushButton *>(QStringLiteral("submitButton")));
    EXPECT_TRUE(noticeShown(QStringLiteral("Taksit tahsilatı başarıyla kaydedildi.")));
    // 50 of 300 makes the first installment partial, and the payment does not spill over into the
    // next two.
    EXPECT_EQ(rowsOf("SELECT installment_no, paid_amount, status FROM customer_installments "
                     "WHERE customer_id = ? ORDER BY installment_no",
                     id),
              (QStringList { "1 50.00 partial", "2 0.00 pending", "3 0.00 pending" }));
    // The plan is booked at its full 1000 and the down payment as a collection of its own, ahead
    // of the later 50. Summed up, -250.75 - 1000 + 100 + 50 gives the -1100.75 checked next.
    EXPECT_EQ(rowsOf("SELECT type, amount, paid_amount, debt_amount FROM financial_transactions "
                     "WHERE customer_id = ? ORDER BY rowid",
                     id),
              (QStringList { "manual_debt 250.75 0.00 250.75", "manual_debt 1000.00 0.00 1000.00",
                             "collection 100.00 100.00 0.00", "collection 50.00 50.00 0.00" }));
    EXPECT_EQ(rowsOf("SELECT balance FROM customers WHERE id = ?", id), QStringList { "-1100.75" });

    // 5. The WhatsApp reminder of that installment, once its row shows the payment, names what
    // is left of it.
    ASSERT_TRUE(waitUntil([&] {
        // The row is fetched again because the one clicked for the payment may have been replaced
        // when the account was reloaded. Its partial line is the sign that the new figures have
        // arrived; a reminder sent sooner could still name the full 300.
        firstRow = detail->findChild<QWidget *>(QStringLiteral("installment:") + firstId);
        return firstRow && firstRow->isVisible()
                && firstRow->findChild<QLabel *>(QStringLiteral("partialLine"));
    }));
    auto *whatsApp = firstRow->findChild<QToolButton *>(QStringLiteral("whatsAppButton"));
    ASSERT_TRUE(whatsApp);
    whatsApp->click();
    // Read without a wait, so the link has to be opened within the click itself.
    ASSERT_EQ(links->urls().size(), 1);
    const QUrl chat = links->urls().at(0);
    // A wa.me link takes the number in international form as bare digits, so the stored
    // +491512345678 loses its plus sign.
    EXPECT_EQ(chat.scheme() + QStringLiteral("://") + chat.host() + chat.path(),
              QStringLiteral("https://wa.me/491512345678"));
    // Decoding the query fully lets the message be compared as readable text, line breaks and
    // emoji included. The amount due is 300 less the 50 just collected.
    EXPECT_EQ(QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("📅 *Taksit Ödeme Hatırlatması*\n\nSayın *IŞIL İĞDİR*,\nMağazamızdaki "
                             "taksitli alışverişinize ait vade hatırlatmasıdır:\n\n▫️ *Taksit No:* "
                             "1. Taksit\n▫️ *Vade Tarihi:* 09.04.2026\n▫️ *Ödenecek Tutar:* "
                             "*₺250.00*\n\nÖdemenizi mağazamızdan veya banka hesaplarımıza "
                             "gerçekleştirebilirsiniz.\nHayırlı günler dileriz.\n\nℹ️ "
                             "_Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen "
                             "numaramızı rehberinize kaydediniz._"));

    // 6. The balance reminder: the shop has no channel set up, so the preview is the empty
    // template's and nothing is sent or logged.
    click(button(QStringLiteral("reminder")));
    auto *reminder = openOverlay<DebtReminderDialog>();
    ASSERT_TRUE(reminder);
    // The dialog shows the debt without its sign: a balance of -1100.75 reads ₺1100.75.
    EXPECT_EQ(reminder->findChild<QLabel *>(QStringLiteral("Kalan Açık Borç:"))->text(),
              QStringLiteral("₺1100.75"));
    EXPECT_EQ(reminder->findChild<QLabel *>(QStringLiteral("reminderPreview"))->text(),
              QStringLiteral("(Mesaj şablonu boş)"));
    shoot("customer_path_6_reminder_dialog");
    click(reminder->sendButton());
    EXPECT_TRUE(noticeShown(QStringLiteral(
            "⚠️ Hatırlatma iletilemedi. Lütfen WhatsApp QR bağlantısını (Ayarlar > WhatsApp) veya "
            "SMS ayarlarınızı kontrol ediniz.")));
    EXPECT_TRUE(gateway.rawQuery(QStringLiteral("SELECT * FROM sms_logs")).empty());
    EXPECT_EQ(links->urls().size(), 1) << "the stand-ins open no chat";

    // 7. Deleting is refused while the account is open.
    click(button(QStringLiteral("Sil")));
    // Waits for any notice and then compares the whole list, so an extra or different message
    // fails here. This works only because the earlier steps emptied the strip.
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(),
              QStringList { QStringLiteral("Bu müşterinin borcu bulunmaktadır (1100.75 ₺). "
                                           "Bakiyesi sıfırlanmadan müşteri silinemez.") });
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("deleteConfirmation")));
    EXPECT_EQ(rowsOf("SELECT name FROM customers WHERE id = ?", id), QStringList { "IŞIL İĞDİR" });
    shoot("customer_path_7_delete_refused");
    while (window->shown())
        window->showNext();

    // 8. Back in the list the card shows the debt and the day it began.
    click(detail->findChild<QToolButton *>(QStringLiteral("back")));
    ASSERT_TRUE(waitUntil([&] { return location() == AppRoutes::customers; }));
    // Compares pointers: the list page has to be the very object opened in the first step, kept
    // alive beneath the account. The lookups through `list` below rely on that.
    ASSERT_EQ(front<CustomersPage>(), list) << "the list where it was left";
    // The list may rebuild its cards when it reads the balances again, so the card is looked up in
    // every poll and accepted only once it shows the new amount.
    ASSERT_TRUE(waitUntil([&] {
        card = list->findChild<CustomerCard *>(QStringLiteral("customerCard:") + id);
        return card
                && card->findChild<QLabel *>(QStringLiteral("cardAmount"))->text()
                == QStringLiteral("₺1100.75");
    }));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("cardDebtDateText"))->text(),
              QStringLiteral("Borç: 10.03.2026"));
    EXPECT_EQ(list->findChild<QLabel *>(QStringLiteral("summaryDebtCaption"))->text(),
              QStringLiteral("1 borçlu"));
    processEvents();
    shoot("customer_path_8_list_with_debt");
}

// The account screen rebuilds its parts as the ledger it just wrote is read again, often while a
// dialog is open over it: the rebuilt parts go below the dialog, and a dialog opened over that
// one stays on top.
TEST(HostOverlayStacking, PartsAScreenAddsWhileADialogIsOpenGoBelowIt)
{
    QWidget screen;
    screen.resize(800, 600);
    screen.show();
    // The widgets made with new are children of `screen`, which deletes those still left when it
    // goes out of scope.
    auto *before = new QWidget(&screen);
    auto *lower = new OverlayDialog(&screen, new QLabel(QStringLiteral("Elle Borç Ekle")));
    lower->open();
    // Qt appends a new child at the end of its parent's list, which is the top of the stack.
    // Without any restacking this widget would cover the open dialog.
    auto *rebuilt = new QWidget(&screen);
    rebuilt->show();
    processEvents();
    // For sibling widgets the order of children() is the stacking order, with the last one on top,
    // so a smaller index means further below. It is read anew each time because adding and raising
    // widgets changes it.
    const auto order = [&] { return screen.children(); };
    EXPECT_LT(order().indexOf(before), order().indexOf(lower));
    EXPECT_LT(order().indexOf(rebuilt), order().indexOf(lower));

    auto *upper = new OverlayDialog(&screen, new QLabel(QStringLiteral("Tarih Seç")));
    upper->open();
    auto *again = new QWidget(&screen);
    again->show();
    processEvents();
    // With two overlays open the late part has to end up beneath both, and the two must keep their
    // own order: again, lower, upper, with `upper` the very last child.
    EXPECT_LT(order().indexOf(again), order().indexOf(lower));
    EXPECT_LT(order().indexOf(lower), order().indexOf(upper));
    EXPECT_EQ(order().indexOf(upper), order().size() - 1);

    // A closed overlay no longer holds anything down.
    const QList<QPointer<HostOverlay>> open { lower, upper };
    upper->reject();
    lower->reject();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(open.cbegin(), open.cend(), [](const QPointer<HostOverlay> &o) {
            return !o || !o->isVisible();
        });
    }));
    // With both overlays closed, a new child stays at the end of the list, where Qt put it.
    auto *after = new QWidget(&screen);
    processEvents();
    EXPECT_EQ(order().indexOf(after), order().size() - 1);
}

} // namespace
} // namespace korvane::test
