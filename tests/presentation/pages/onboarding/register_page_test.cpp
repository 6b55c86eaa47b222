/*
 * Tests registration from its single-field checks up to the whole program. Two plain tests call
 * the static checks and the request body builder directly. The fixture then starts the program,
 * opens the registration page from a visible button and fills its two steps with simulated input,
 * and the tests follow what comes after submitting: recovery codes, sign-in, local settings and
 * the first sync. In the end-to-end tests openRegistration() comes first, then fillAccount(),
 * which moves to the second step, then fillBusiness(). Scripted server answers supply the replies
 * for the unconfirmed e-mail, the short code list and the refusal.
 */
#include "presentation/pages/onboarding/onboarding_fixture.h"

#include "config/app_routes.h"
#include "domain/repositories/i_settings_repository.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/register_page.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/widgets/sync_status_badge.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/widget_screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace korvane::test {
namespace {

// The checks return the message to show, and an empty string means the entry is accepted. Qt
// compares a null QString equal to an empty one, so QString() serves as the expected value.
TEST(RegisterChecks, EachFieldAnswersItsMessage)
{
    using C = RegisterChecks;
    struct Case
    {
        QString got, expected;
    };
    // The same message covers length and content: "abcdefghij" lacks a digit, "1234567890" lacks a
    // letter, and "ab1234567" has both but only 9 characters. "ş123456789" passes, so letters
    // outside ASCII count.
    const QString weak = QStringLiteral("En az 10 karakter; harf ve rakam gerekli");
    // Digits are counted after separators are dropped: "123-456-78 90" leaves 10 and passes, as do
    // 11 digits, while 9 and 12 are refused.
    const QString taxDigits = QStringLiteral("TC 11, VKN 10 haneli olmalıdır");
    // Spaces around a user name are ignored, but a space or hyphen inside it is refused. Trimming
    // comes before the length check, so " ab " counts as 2 characters and is too short.
    const QString pattern = QStringLiteral("Sadece harf, rakam ve alt çizgi kullanılabilir");
    const std::vector<Case> cases {
        { C::email(QStringLiteral("  ")), QStringLiteral("E-posta zorunludur") },
        { C::email(QStringLiteral("ayse.korva")), QStringLiteral("Geçerli bir e-posta girin") },
        { C::email(QStringLiteral(" Ayse@Korva.com ")), QString() },
        { C::username(QString()), QStringLiteral("Kullanıcı adı zorunludur") },
        { C::username(QStringLiteral(" ab ")), QStringLiteral("En az 3 karakter olmalıdır") },
        { C::username(QStringLiteral("ayse korva")), pattern },
        { C::username(QStringLiteral("ayse-korva")), pattern },
        { C::username(QStringLiteral("  ayse_korva1 ")), QString() },
        { C::password(QString()), QStringLiteral("Şifre zorunludur") },
        { C::password(QStringLiteral("abcdefghij")), weak },
        { C::password(QStringLiteral("1234567890")), weak },
        { C::password(QStringLiteral("ş123456789")), QString() },
        { C::password(QStringLiteral("ab1234567")), weak },
        { C::passwordRepeat(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("Şifreler eşleşmiyor") },
        { C::taxNumber(QStringLiteral("123-456-78 90")), QString() },
        { C::taxNumber(QStringLiteral("12345678901")), QString() },
        { C::taxNumber(QStringLiteral("123456789")), taxDigits },
        { C::taxNumber(QStringLiteral("123456789012")), taxDigits },
        { C::taxNumber(QStringLiteral(" ")), QStringLiteral("Vergi no zorunludur") },
        { C::businessName(QStringLiteral(" ")), QStringLiteral("İşletme adı zorunludur") },
        { C::fullName(QString()), QStringLiteral("Ad Soyad zorunludur") },
        { C::phone(QString()), QStringLiteral("Telefon zorunludur") },
    };
    // The table keeps only results, not the inputs, so the index is what identifies a failing
    // case.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(RegisterBody, KeepsTheKeyOrderTrimsAndLowerCasesOnlyTheEmail)
{
    RegisterPage::Entries e;
    e.email = QStringLiteral("  Ayse@Korva.COM ");
    e.username = QStringLiteral(" ayse_korva ");
    // The password is the one entry sent untouched: its outer spaces stay, because trimming would
    // register a different password from the one typed.
    e.password = QStringLiteral(" gizli Sifre1 ");
    e.businessName = QStringLiteral(" Korva Market ");
    e.fullName = QStringLiteral(" Ayşe Yılmaz ");
    e.phone = QStringLiteral(" 0532 111 22 33 ");
    // Only the outer spaces go. The separators that the check ignores are still sent as typed.
    e.taxNumber = QStringLiteral(" 123-456-78 90 ");
    e.city = QStringLiteral("Bayburt");
    const Json body = RegisterPage::registerBody(e);
    // Comparing the dumped text rather than the parsed value also fixes the key order. The
    // district was left unset and is sent as null. The entries name no consents here, yet the body
    // has three as true and marketing as false.
    EXPECT_EQ(body.dump(),
              R"({"company_name":"Korva Market","name":"Ayşe Yılmaz","email":"ayse@korva.com",)"
              R"("username":"ayse_korva","password":" gizli Sifre1 ","phone":"0532 111 22 33",)"
              R"("tax_number":"123-456-78 90","city":"Bayburt","district":null,"accept_terms":true,)"
              R"("accept_privacy":true,"accept_kvkk":true,"accept_marketing":false})");
}

class RegisterEndToEnd : public OnboardingProgramTest
{
protected:
    // Starts the program and reaches the page as a user would, through the button. Returns null if
    // the button is missing, so callers assert on the result before using it.
    RegisterPage *openRegistration()
    {
        start();
        QPushButton *create = nullptr;
        // The button is found by its caption, and hidden ones are skipped because findChildren
        // also returns widgets that are not on screen.
        for (QPushButton *b : m_window->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == QStringLiteral("Hesap Oluştur"))
                create = b;
        EXPECT_TRUE(create);
        // EXPECT_TRUE records the failure but does not stop the function, so the null pointer has
        // to be caught here before the click.
        if (!create)
            return nullptr;
        QTest::mouseClick(create, Qt::LeftButton);
        waitForState([&] { return page<RegisterPage>() != nullptr; });
        RegisterPage *p = page<RegisterPage>();
        // The city box is used on the second step, so isVisible() would stay false while the first
        // step is showing. isHidden() looks only at the box's own state, which makes it usable
        // from here.
        waitForState([&] { return !p->cityBox()->isHidden(); });
        return p;
    }
    // Finds the field by its full label, including the " *", and clears it first so that a second
    // call replaces the text instead of adding to it.
    void type(RegisterPage *p, const char *label, const QString &text)
    {
        QLineEdit *edit = p->field(QString::fromUtf8(label))->edit();
        edit->clear();
        typeInto(edit, text);
    }
    // Fills the first step and presses Next, so the page stands on step 1 afterwards if the checks
    // pass. The e-mail has spaces and capitals on purpose: later assertions compare how it is sent
    // with how it is stored.
    void fillAccount(RegisterPage *p)
    {
        type(p, "E-posta *", QStringLiteral(" Ayse@Korva.com "));
        type(p, "Kullanıcı Adı *", QStringLiteral("ayse_korva"));
        type(p, "Şifre *", QStringLiteral("gizliSifre1"));
        type(p, "Şifre Tekrar *", QStringLiteral("gizliSifre1"));
        QTest::mouseClick(p->nextButton(), Qt::LeftButton);
    }
    // Fills the second step without submitting, so a test can still change an entry. It must
    // follow fillAccount(). No district is chosen, which is why the request is expected to carry
    // null for it.
    void fillBusiness(RegisterPage *p)
    {
        type(p, "İşletme Adı *", QStringLiteral("Korva Market"));
        type(p, "Yetkili Adı Soyadı *", QStringLiteral("Ayşe Yılmaz"));
        type(p, "Telefon *", QStringLiteral("0532 111 22 33"));
        type(p, "Vergi No *", QStringLiteral("1234567890"));
        p->cityBox()->setCurrentIndex(p->cityBox()->findText(QStringLiteral("İzmir")));
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the
        // signal is raised by hand to let the page react as it would to a real pick.
        Q_EMIT p->cityBox()->activated(p->cityBox()->currentIndex());
        for (int i = 0; i < 3; ++i)
            p->consent(i)->setChecked(true);
    }
    // Returns null while no visible button has that object name, which lets the tests use it as a
    // wait condition for the recovery code dialog.
    QPushButton *dialogButton(const char *name)
    {
        for (QPushButton *b : m_window->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (b->isVisible())
                return b;
        return nullptr;
    }
};

TEST_F(RegisterEndToEnd, ANewcomerRegistersKeepsTheCodesAndReachesTheSyncedShell)
{
    RegisterPage *p = openRegistration();
    ASSERT_TRUE(p);
    grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("register_account_1366"));
    // Checks first: nothing goes on while a field is wrong.
    QTest::mouseClick(p->nextButton(), Qt::LeftButton);
    // The fields are still empty, so Next must leave the page on its first step and mark the
    // e-mail.
    EXPECT_EQ(p->currentStep(), 0);
    EXPECT_EQ(p->field(QStringLiteral("E-posta *"))->error(), QStringLiteral("E-posta zorunludur"));
    fillAccount(p);
    ASSERT_EQ(p->currentStep(), 1);
    fillBusiness(p);
    EXPECT_TRUE(p->districtBox()->isVisible());
    // The widths 601 and 600 are one pixel apart, so a layout that changes there is captured in
    // both forms.
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "register_business_1366" },
                                      std::pair { QSize(601, 900), "register_business_601" },
                                      std::pair { QSize(600, 900), "register_business_600" },
                                      std::pair { QSize(390, 800), "register_business_390" } })
        grabToPng(m_window.get(), size, QString::fromLatin1(name));
    // The last picture left the window narrow; the wide size is restored before the submit button
    // is clicked.
    m_window->resize(1366, 768);
    QTest::mouseClick(p->submitButton(), Qt::LeftButton);

    waitForState([&] { return dialogButton("copyCodes") != nullptr; });
    grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("register_codes_1366"));
    QTest::mouseClick(dialogButton("copyCodes"), Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // One code per line: ten codes give exactly ten parts, and a newline at the end would make
    // eleven.
    EXPECT_EQ(copied.size(), 10);
    // The sign-in has happened, yet the screen stays until the codes are put away.
    EXPECT_TRUE(container().read(authNotifierProvider)->state().valueOrNull());
    EXPECT_EQ(location(), QStringLiteral("/register"));
    QTest::mouseClick(dialogButton("codesSaved"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routed()->shell() != nullptr; }, 20000)) << location().toStdString();

    const Settings s = container().read(settingsRepositoryProvider)->getSettings();
    EXPECT_EQ(s.businessName, QStringLiteral("Korva Market"));
    // The local settings keep the capitals of the trimmed address, while the request body checked
    // below has it in lower case.
    EXPECT_EQ(s.businessEmail, QStringLiteral("Ayse@Korva.com"));
    // The part before the comma is the district, which is empty because none was picked.
    EXPECT_EQ(s.businessAddress, QStringLiteral(", İzmir"));
    EXPECT_EQ(container().read(sharedPreferencesProvider)->getString(QStringLiteral("admin_username")),
              QStringLiteral("Ayse@Korva.com"));
    const std::vector<Json> sent = registrations();
    // Exactly one request may arrive; a second would mean that the single click registered twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["email"], "ayse@korva.com");
    EXPECT_TRUE(sent[0]["district"].is_null());

    // The first cycle bootstraps the new company.
    awaitTask(container().read(syncProvider)->triggerSync());
    EXPECT_EQ(container().read(syncProvider)->state().status, SyncStatus::success)
            << container().read(syncProvider)->state().lastError.value_or(QString()).toStdString();
    // Declared outside the lambda so that the failure message can still show the last label seen.
    // The badge is looked up again on each poll, so a replaced widget is not followed through a
    // stale pointer.
    SyncStatusBadge *badge = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        badge = m_window->findChild<SyncStatusBadge *>();
        return badge && badge->look().label == QStringLiteral("Eşitlendi");
    }, 20000)) << (badge ? badge->look().label.toStdString() : std::string("no badge"));
}

TEST_F(RegisterEndToEnd, AnAccountAwaitingItsEmailShowsTheCodesAndLeadsToTheSignInForm)
{
    RegisterPage *p = openRegistration();
    ASSERT_TRUE(p);
    // Ten codes, K0 to K9, because the page refuses a shorter list, as the test with nine codes
    // shows.
    Json codes = Json::array();
    for (int i = 0; i < 10; ++i)
        codes.push_back("K" + std::to_string(i));
    // The account is made for real; the answer asks for the e-mail to be confirmed first.
    control("script", Json { { "path", "/api/v1/auth/register" },
                             { "status", 201 },
                             { "handle", true },
                             { "body", Json { { "message", "Doğrulama bağlantısı e-postanıza gönderildi." },
                                              { "email_verification_required", true },
                                              { "recovery_codes", codes } } } });
    fillAccount(p);
    fillBusiness(p);
    QTest::mouseClick(p->submitButton(), Qt::LeftButton);

    waitForState([&] { return dialogButton("codesSaved") != nullptr; });
    // Looks for an exact match on a visible label, so the same text in a hidden widget does not
    // count.
    auto shown = [&](const QString &text) {
        for (const QLabel *label : m_window->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shown(QStringLiteral("E-postanızı doğrulayın")));
    EXPECT_TRUE(shown(QStringLiteral("Doğrulama bağlantısı e-postanıza gönderildi.")));
    QTest::mouseClick(dialogButton("copyCodes"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 10);
    // No sign-in before the address is confirmed; the business is kept locally all the same.
    EXPECT_FALSE(container().read(authNotifierProvider)->state().valueOrNull());
    EXPECT_EQ(container().read(settingsRepositoryProvider)->getSettings().businessName,
              QStringLiteral("Korva Market"));
    QTest::mouseClick(dialogButton("codesSaved"), Qt::LeftButton);
    // Putting the codes away leads to the sign-in form here, whereas the signed-in newcomer of the
    // previous test reaches the shell.
    EXPECT_TRUE(waitUntil([&] { return location() == AppRoutes::loginForm; }, 20000)) << location().toStdString();
    EXPECT_FALSE(container().read(authNotifierProvider)->state().valueOrNull());
    EXPECT_EQ(registrations().size(), 1u);
}

TEST_F(RegisterEndToEnd, RefusalsAndNineCodesShowTheirErrorAndKeepTheEntries)
{
    RegisterPage *p = openRegistration();
    ASSERT_TRUE(p);
    fillAccount(p);
    fillBusiness(p);
    // With one consent missing the page answers with its own message, and ticking the box again
    // lets the cases below reach the server.
    p->consent(2)->setChecked(false);
    QTest::mouseClick(p->submitButton(), Qt::LeftButton);
    EXPECT_EQ(p->errorText(),
              QStringLiteral("Üyelik koşulları, gizlilik politikası ve KVKK metnini onaylamalısınız."));
    p->consent(2)->setChecked(true);

    // One code short of the ten that the page requires.
    Json nine = Json::array();
    for (int i = 0; i < 9; ++i)
        nine.push_back("C" + std::to_string(i));
    struct Case
    {
        Json script;
        QString error;
    };
    // The first answer reports success with status 201 but carries too few codes, and must still
    // end as an error. The second is a plain refusal whose server message appears after the page's
    // own prefix.
    const std::vector<Case> cases {
        { Json { { "status", 201 }, { "body", Json { { "recovery_codes", nine } } }, { "handle", true } },
          QStringLiteral("Kayıt sırasında hata oluştu: Bad state: Kurtarma kodları oluşturulamadı. "
                         "Kayıt güvenle tamamlanamadı.") },
        { Json { { "status", 409 }, { "body", Json { { "message", "Bu e-posta adresi zaten kayıtlı." } } } },
          QStringLiteral("Kayıt sırasında hata oluştu: Bu e-posta adresi zaten kayıtlı.") },
    };
    for (const Case &c : cases) {
        // The case is const, so a copy receives the path that both scripts share.
        Json script = c.script;
        script["path"] = "/api/v1/auth/register";
        control("script", script);
        QTest::mouseClick(p->submitButton(), Qt::LeftButton);
        // Being idle is not enough: the wait also needs a real message, and "(none)" counts as no
        // message.
        waitForState([&] { return !p->isBusy() && !p->errorText().isEmpty()
                                  && p->errorText() != QStringLiteral("(none)"); });
        EXPECT_EQ(p->errorText(), c.error);
        // The page stays on the second step with its entries, which is also what lets the next
        // case submit again without refilling.
        EXPECT_EQ(p->currentStep(), 1);
        EXPECT_EQ(p->field(QStringLiteral("İşletme Adı *"))->edit()->text(), QStringLiteral("Korva Market"));
        EXPECT_FALSE(container().read(authNotifierProvider)->state().valueOrNull());
        // A failed registration must not store the business locally, unlike the account that only
        // awaits its e-mail confirmation.
        EXPECT_FALSE(container().read(settingsRepositoryProvider)->getSettings().businessName
                     == QStringLiteral("Korva Market"));
    }
    grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("register_refused_1366"));
}

} // namespace
} // namespace korvane::test
