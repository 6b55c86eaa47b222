/*
 * Drives the customer form page through its own widgets and checks the outcome in three places:
 * the page's signals, the notice strip and the rows in the database. A typical case seeds rows,
 * mounts a page with openForm(), types into the fields, saves, and then reads the result back.
 * Saves that raise the duplicate question take another path: the button is clicked directly and
 * the dialog is answered through the helpers of the base fixture. Pages in one case share the same
 * container and database, so rows written by an earlier page count in later expectations.
 */
#include "presentation/pages/customers/customer_form_page.h"

#include "config/app_routes.h"
#include "presentation/app_pages.h"
#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "support/widget_screenshot.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace korvane::test {
namespace {

class CustomerFormPageTest : public CustomerScreenTest
{
protected:
    // Passing a customer implies edit mode; `edit` alone gives edit mode with no record. Moving
    // the optional beside has_value() is harmless in either evaluation order, because a moved-from
    // optional still holds a value. mount() first destroys the window before it, so a page pointer
    // from an earlier call must not be used after this one.
    CustomerFormPage *openForm(std::optional<CustomerEntity> customer = std::nullopt,
                               QSize size = QSize(1366, 768), bool edit = false)
    {
        auto *page = new CustomerFormPage(*box, edit || customer.has_value(), std::move(customer));
        mount(page, size);
        return page;
    }

    // Presses the top save action and waits until the save has ended one way or another.
    void save(CustomerFormPage *page)
    {
        // A save refused by validation passes the wait at once, since the flag is then clear. The
        // flag is also clear while a duplicate dialog is open, so this helper does not tell that a
        // save which asks a question has finished. The result of the wait is dropped; a timeout
        // shows in the caller's expectations.
        click(page->topSaveButton());
        processEvents();
        waitUntil([&] { return !page->isSaving(); });
        processEvents();
    }

    // The id must exist, because the result is dereferenced without a check.
    CustomerEntity stored(const QString &id) { return *customers->findById(id); }

    // The phone is in its stored form. Typed under Turkey, both "532 111 22 33" and "0532 111 22
    // 33" lead to this same number.
    void seedAyse()
    {
        addCustomer({ .id = "c-ayse", .name = "AYŞE YILMAZ", .phone = "+905321112233" });
    }
};

TEST_F(CustomerFormPageTest, AddsACustomerInTurkishCapitalsWithThePhoneOfItsCountry)
{
    // A leading zero and the separators are dropped before the dialling code is put in front:
    // "0123 456 78 90" becomes 1234567890 and then +901234567890. Input with no digit other than
    // zero gets no code and is kept as typed apart from the outer spaces, so "  0 - 0 " is stored
    // as "0 - 0". An empty phone stays empty.
    const struct
    {
        const char *country;
        const char *field;
        const char *phone;
    } cases[] = {
        { "TR", "0123 456 78 90", "+901234567890" },
        { "DE", "0123 456789", "+49123456789" },
        { "CA", "555-123-4567", "+15551234567" },
        { "KZ", "701 123 45 67", "+77011234567" },
        { "TR", "", "" },
        { "TR", "000", "000" },
        { "AZ", "  0 - 0 ", "0 - 0" },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country + std::string(" ") + c.field);
        CustomerFormPage *page = openForm();
        QSignalSpy saved(page, &CustomerFormPage::saved);
        // The counter keeps the names distinct, as all the cases write to one database. It is
        // raised here once per case, and the expectations below reuse the same n.
        const QString name = QStringLiteral("ışık iğdeli %1").arg(++n);
        type(page->fields()->nameField(), name);
        // A new form starts on Turkey, so the country sheet is needed just for the other
        // countries.
        if (QLatin1String(c.country) != QLatin1String("TR"))
            chooseCountry(page->fields()->countryButton(), QString::fromLatin1(c.country));
        type(page->fields()->phoneField(), QString::fromUtf8(c.field));
        save(page);
        // This must stop the case on failure, because the next line reads the first argument of
        // the first emission.
        ASSERT_EQ(saved.count(), 1);
        const CustomerEntity added = saved.at(0).at(0).value<CustomerEntity>();
        const Json row = customerRow(added.id);
        ASSERT_TRUE(row.is_object());
        EXPECT_EQ(json::text(row, "name"), QStringLiteral("IŞIK İĞDELİ %1").arg(n));
        EXPECT_EQ(json::text(row, "phone"), QString::fromUtf8(c.phone));
        EXPECT_EQ(shownNotice(), QStringLiteral("IŞIK İĞDELİ %1 eklendi.").arg(n));
    }
    EXPECT_EQ(customerRows().size(), std::size(cases));
}

TEST_F(CustomerFormPageTest, ABlankNameIsRefusedOnlyWhenSavingAndWritesNothing)
{
    CustomerFormPage *page = openForm();
    QLabel *error = page->fields()->nameError();
    // Three spaces make a field that is not empty, so this shows that the check looks at the
    // trimmed name.
    type(page->fields()->nameField(), QStringLiteral("   "));
    type(page->fields()->phoneField(), QStringLiteral("532 111 22 33"));
    EXPECT_TRUE(error->isHidden()) << "nothing is checked while typing";
    save(page);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Ad zorunludur");
    EXPECT_TRUE(customerRows().empty());
    EXPECT_EQ(page->fields()->phoneField()->text(), "532 111 22 33") << "the input stays";
    test::grabToPng(window.get(), QSize(801, 768), QStringLiteral("customer_form_name_missing"));
}

TEST_F(CustomerFormPageTest, ThePhoneFieldTakesOnlyDigitsSpacesAndHyphensAndItsHintFollowsTheCountry)
{
    CustomerFormPage *page = openForm();
    QLineEdit *phone = page->fields()->phoneField();
    EXPECT_EQ(phone->placeholderText(), "5xx xxx xx xx");
    // The filter leaves "0532 111-2233  4567890", with two spaces where "abc" stood between its
    // own. The first 16 characters of that end at the 4.
    QTest::keyClicks(phone, QStringLiteral("(0532) 111-22.33 abc 4567890"));
    EXPECT_EQ(phone->text(), "0532 111-2233  4") << "16 characters at most";
    phone->clear();
    // insert() puts the text in as one piece without key events, so it reaches the filter by
    // another path than typing does.
    phone->insert(QStringLiteral("+49 (151) 1234"));
    EXPECT_EQ(phone->text(), "49 151 1234") << "pasted text is filtered too";
    chooseCountry(page->fields()->countryButton(), QStringLiteral("DE"));
    EXPECT_EQ(phone->placeholderText(), "151 12345678");
    EXPECT_EQ(phone->text(), "49 151 1234") << "the typed number stays";
}

TEST_F(CustomerFormPageTest, TheActionKeyWalksFromNameToPhoneToAddressAndEndsThere)
{
    CustomerFormPage *page = openForm();
    CustomerEntryFields *fields = page->fields();
    fields->nameField()->setFocus();
    // The focus is set by hand for the first field alone; from here on the Return key has to move
    // it.
    QTest::keyClick(fields->nameField(), Qt::Key_Return);
    EXPECT_TRUE(fields->phoneField()->hasFocus());
    QTest::keyClick(fields->phoneField(), Qt::Key_Return);
    EXPECT_TRUE(fields->addressField()->hasFocus());
    QTest::keyClicks(fields->addressField(), QStringLiteral("Cadde"));
    // A plain text editor would normally take Return as a new line, so the page has to catch the
    // key here and give up the focus instead.
    QTest::keyClick(fields->addressField(), Qt::Key_Return);
    EXPECT_FALSE(fields->addressField()->hasFocus());
    EXPECT_EQ(fields->addressField()->toPlainText(), "Cadde") << "no line break, no save";
    EXPECT_TRUE(customerRows().empty());
}

TEST_F(CustomerFormPageTest, EditingKeepsTheAccountAndStoresAnUnchangedPhoneAgain)
{
    addCustomer({ .id = "c-de", .name = "HANS", .phone = "+49123456789", .email = "h@x.de" });
    // The form shows the address but the credit limit is set here to prove that a save carries
    // over what the user did not touch.
    gateway.execute(QStringLiteral("UPDATE customers SET credit_limit = 500, address = 'Köln' "
                                    "WHERE id = 'c-de'"));
    debt(QStringLiteral("d1"), QStringLiteral("c-de"), 120.5, at(1));
    // Read after the debt is booked, so the entity handed to the form already has the balance. A
    // debt of 120.5 counts as -120.5.
    const CustomerEntity before = stored(QStringLiteral("c-de"));
    ASSERT_DOUBLE_EQ(before.balance, -120.5);

    CustomerFormPage *page = openForm(before);
    // The stored number is split on opening: +49 selects Germany and the rest goes into the field.
    // Saving joins the two again, so an untouched phone must come out the same.
    EXPECT_EQ(page->fields()->country().code, "DE");
    EXPECT_EQ(page->fields()->phoneField()->text(), "123456789");
    EXPECT_EQ(page->fields()->addressField()->toPlainText(), "Köln");
    QSignalSpy saved(page, &CustomerFormPage::saved);
    // Nothing is edited before this save. The duplicate check therefore meets a record with the
    // same name and phone, its own, and has to leave it out.
    save(page);
    ASSERT_EQ(saved.count(), 1) << "its own record is no duplicate";
    EXPECT_EQ(shownNotice(), "HANS güncellendi.");
    const CustomerEntity after = stored(QStringLiteral("c-de"));
    EXPECT_EQ(after.phone, "+49123456789");
    EXPECT_EQ(after.email, "h@x.de");
    EXPECT_EQ(after.creditLimit, std::optional<double>(500));
    EXPECT_DOUBLE_EQ(after.balance, -120.5);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(customerRows().size(), 1u);

    // Canada reopens as the United States and is stored the same again.
    addCustomer({ .id = "c-ca", .name = "JOE", .phone = "+15551234567" });
    // Both countries share the code +1, so the number alone cannot tell them apart. The phone
    // survives because either choice puts the same +1 back.
    page = openForm(stored(QStringLiteral("c-ca")));
    EXPECT_EQ(page->fields()->country().code, "US");
    type(page->fields()->nameField(), QStringLiteral("joe smith"));
    save(page);
    // The i gets its dot in capitals here too, even in a foreign name.
    EXPECT_EQ(stored(QStringLiteral("c-ca")).name, "JOE SMİTH");
    EXPECT_EQ(stored(QStringLiteral("c-ca")).phone, "+15551234567");
}

TEST_F(CustomerFormPageTest, AnExactDuplicateIsRefusedWithItsDialog)
{
    seedAyse();
    CustomerFormPage *page = openForm();
    QSignalSpy saved(page, &CustomerFormPage::saved);
    // The stored name is in capitals and the phone has its code, so the match has to be made on
    // the converted values and not on the typed text.
    type(page->fields()->nameField(), QStringLiteral("ayşe yılmaz"));
    type(page->fields()->phoneField(), QStringLiteral("532 111 22 33"));
    // Clicked directly, since the end of isSaving() would not show that the question is up.
    // duplicateText() waits for the dialog to open fully and returns title and message joined by a
    // bar.
    click(page->saveButton());
    EXPECT_EQ(duplicateText(),
              "Müşteri Zaten Kayıtlı|Bu isim ve telefon numarasına sahip müşteri sistemde zaten "
              "mevcuttur:\n\n👤 AYŞE YILMAZ\n📞 0532 111 22 33\n\nMükerrer müşteri kaydı "
              "oluşturulamaz.");
    EXPECT_FALSE(page->isSaving()) << "the saving flag is clear while the dialog is open";
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("customer_form_exact_duplicate"));
    answerDuplicate(QStringLiteral("Anladım"));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(customerRows().size(), 1u);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->fields()->nameField()->text(), "ayşe yılmaz");
}

TEST_F(CustomerFormPageTest, APhoneOfAnotherCustomerIsSavedOnlyWhenTheUserInsists)
{
    seedAyse();
    // The order matters: the refusal runs first and leaves one row, so the second case starts from
    // the same state and ends with two.
    const struct
    {
        const char *answer;
        bool writes;
    } cases[] = { { "Vazgeç", false }, { "Yine de Kaydet", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        CustomerFormPage *page = openForm();
        QSignalSpy saved(page, &CustomerFormPage::saved);
        type(page->fields()->nameField(), QStringLiteral("mehmet"));
        type(page->fields()->phoneField(), QStringLiteral("0532 111 22 33"));
        click(page->saveButton());
        EXPECT_EQ(duplicateText(),
                  "Telefon Numarası Kayıtlı|Bu telefon numarası (0532 111 22 33) sistemde başka "
                  "bir müşteriye aittir:\n\n👤 Mevcut Müşteri: AYŞE YILMAZ\n\nYine de \"MEHMET\" "
                  "adıyla yeni bir müşteri kaydı oluşturmak istiyor musunuz?");
        if (c.writes)
            test::grabToPng(window.get(), QSize(1366, 768),
                            QStringLiteral("customer_form_phone_conflict"));
        answerDuplicate(QString::fromUtf8(c.answer));
        // When a write is expected, a clear flag is not enough, because it may be clear from the
        // time the dialog was open. The signal marks the real end. After a refusal no signal
        // comes, so the flag is all there is to wait for.
        waitUntil([&] { return !page->isSaving() && (saved.count() > 0 || !c.writes); });
        EXPECT_EQ(saved.count(), c.writes ? 1 : 0);
        EXPECT_EQ(customerRows().size(), c.writes ? 2u : 1u);
        if (!c.writes) {
            EXPECT_TRUE(page->saveButton()->isEnabled());
            EXPECT_TRUE(page->topSaveButton()->isVisible());
        }
    }
}

TEST_F(CustomerFormPageTest, AFailedWriteShowsTheErrorAndKeepsTheInput)
{
    // The triggers stand before the page is used, so the insert itself aborts and the database's
    // own message travels up into the notice.
    failCustomerWrites();
    CustomerFormPage *page = openForm();
    QSignalSpy saved(page, &CustomerFormPage::saved);
    type(page->fields()->nameField(), QStringLiteral("Veli"));
    type(page->fields()->phoneField(), QStringLiteral("532 000 00 01"));
    save(page);
    EXPECT_EQ(saved.count(), 0) << "nothing is reported as saved";
    EXPECT_TRUE(shownNotice().startsWith(QStringLiteral("Hata: "))) << shownNotice();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("database or disk is full")));
    EXPECT_EQ(page->fields()->nameField()->text(), "Veli");
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(customerRows().empty());
}

TEST_F(CustomerFormPageTest, TheEditRouteWithoutACustomerOpensEmptyAndRefusesToSave)
{
    RouteState state;
    state.name = AppRouteNames::customerEdit;
    // The path carries an id that has no row, and `extra` stays unset, so the page gets edit mode
    // but no record.
    state.pathParameters.insert(QStringLiteral("id"), QStringLiteral("c-x"));
    auto *page = qobject_cast<CustomerFormPage *>(
            AppPages::build(*box, AppRouteNames::customerEdit, state));
    ASSERT_TRUE(page);
    mount(page, QSize(1366, 768));
    EXPECT_TRUE(page->isEdit());
    EXPECT_TRUE(page->fields()->nameField()->text().isEmpty());
    // A valid name rules out the name check as the reason for the refusal.
    type(page->fields()->nameField(), QStringLiteral("Ali"));
    save(page);
    EXPECT_EQ(shownNotice(), "Hata: Düzenlenecek müşteri bulunamadı.");
    EXPECT_TRUE(customerRows().empty());

    // With the record passed along, the route edits it.
    addCustomer({ .id = "c-1", .name = "ALİ" });
    // The path id is still "c-x", so the name shown below proves that the record comes from
    // `extra` and not from a lookup by that id.
    state.extra = QVariant::fromValue(stored(QStringLiteral("c-1")));
    page = qobject_cast<CustomerFormPage *>(
            AppPages::build(*box, AppRouteNames::customerEdit, state));
    ASSERT_TRUE(page);
    mount(page, QSize(1366, 768));
    EXPECT_EQ(page->fields()->nameField()->text(), "ALİ");
}

TEST_F(CustomerFormPageTest, AboveEightHundredTheFormIsACardWhoseBackdropCloses)
{
    // 800 is the last width with the full-screen layout; 801 below is the first with the card.
    CustomerFormPage *page = openForm(std::nullopt, QSize(800, 768));
    EXPECT_FALSE(page->isCard());
    EXPECT_EQ(page->card()->geometry(), page->rect());
    test::grabToPng(window.get(), QSize(800, 768), QStringLiteral("customer_form_800"));
    QSignalSpy closed(page, &CustomerFormPage::closeRequested);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, page->height() - 4));
    EXPECT_EQ(closed.count(), 0) << "full screen there is no backdrop";

    window->resize(QSize(801, 900));
    processEvents();
    EXPECT_TRUE(page->isCard());
    EXPECT_EQ(page->card()->size(), QSize(620, 760));
    // Integer division drops the half pixel: 181 / 2 gives 90. The card's top is at (900 - 760) /
    // 2 = 70.
    EXPECT_EQ(page->card()->x(), (801 - 620) / 2);
    EXPECT_EQ(page->card()->y(), (900 - 760) / 2);
    test::grabToPng(window.get(), QSize(801, 900), QStringLiteral("customer_form_801"));
    QTest::mouseClick(page->card(), Qt::LeftButton, {}, QPoint(300, 500));
    EXPECT_EQ(closed.count(), 0) << "a tap on the card stays";
    // The card starts at (90, 70), so this point lies on the backdrop. The click before it used
    // the card's own coordinates.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(closed.count(), 1);
    click(page->closeButton());
    EXPECT_EQ(closed.count(), 2);
    EXPECT_TRUE(customerRows().empty());
}

} // namespace
} // namespace korvane::test
