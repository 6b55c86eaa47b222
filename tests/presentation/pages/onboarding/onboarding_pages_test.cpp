/*
 * Checks the onboarding from its single field rules up to whole runs of the program. The first
 * tests call the checks, the drawing and the text helpers directly. The next ones build one step's
 * view from stored data and callbacks and drive it with clicks and keys. The end-to-end ones walk
 * the started program from the welcome screen through business, admin and recovery codes to the
 * success page and the first sync. They script special cloud answers before the click that meets
 * them, poll until the awaited screen is there, and then read widgets, repositories and the
 * requests the cloud recorded.
 */
#include "presentation/pages/onboarding/onboarding_fixture.h"

#include "config/app_routes.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "domain/repositories/i_settings_repository.h"
#include "domain/services/admin_pin.h"
#include "infrastructure/onboarding/demo_data_seeder.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/pages/onboarding/bootstrap_loading_view.h"
#include "presentation/pages/onboarding/onboarding_step1_page.h"
#include "presentation/pages/onboarding/onboarding_step2_page.h"
#include "presentation/pages/onboarding/onboarding_success_page.h"
#include "presentation/pages/onboarding/onboarding_welcome_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/orders/order_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/widget_screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace korvane::test {
namespace {

// An empty text from a check means that the field is valid, so the rows expecting QString() are
// the accepted inputs.
TEST(OnboardingStepChecks, EachFieldAnswersItsMessage)
{
    struct Case
    {
        QString got, expected;
    };
    const QString weak = QStringLiteral("En az 10 karakter; harf ve rakam gerekli");
    // The phone rule goes by characters: nine are refused, while "0(532) 111" passes with ten
    // although only seven of them are digits. A password needs length, a letter and a digit
    // together: ten letters fail for want of a digit, "abc12" fails on length, and nine Turkish
    // letters with a 1 pass, so letters outside ASCII count.
    const std::vector<Case> cases {
        { Step1Checks::businessName(QStringLiteral("  ")), QStringLiteral("İşletme adı gerekli") },
        { Step1Checks::ownerName(QString()), QStringLiteral("Yetkili adı gerekli") },
        { Step1Checks::phone(QString()), QStringLiteral("Telefon gerekli") },
        { Step1Checks::phone(QStringLiteral("532111223")), QStringLiteral("Geçerli bir numara girin") },
        { Step1Checks::phone(QStringLiteral("5321112233")), QString() },
        { Step1Checks::phone(QStringLiteral("0(532) 111")), QString() },
        { Step1Checks::taxNumber(QStringLiteral(" ")), QStringLiteral("Vergi no gerekli (fişe yazılır)") },
        { Step2Checks::fullName(QStringLiteral(" ")), QStringLiteral("Ad Soyad gerekli") },
        { Step2Checks::username(QString()), QStringLiteral("Kullanıcı adı gerekli") },
        { Step2Checks::username(QStringLiteral("ab")), QStringLiteral("En az 3 karakter olmalı") },
        // Counted as typed: a leading blank makes two letters long enough.
        { Step2Checks::username(QStringLiteral(" ab")), QString() },
        { Step2Checks::pin(QString(), 4), QStringLiteral("PIN gerekli") },
        { Step2Checks::pin(QStringLiteral("1234"), 6), QStringLiteral("6 haneli PIN girin") },
        { Step2Checks::pin(QStringLiteral("1234"), 4), QString() },
        { Step2Checks::pinRepeat(QStringLiteral("1235"), QStringLiteral("1234")), QStringLiteral("PIN'ler eşleşmiyor") },
        { Step2Checks::password(QStringLiteral("abcdefghij")), weak },
        { Step2Checks::password(QStringLiteral("abcdefghi1")), QString() },
        { Step2Checks::password(QStringLiteral("şğşğşğşğş1")), QString() },
        { Step2Checks::password(QStringLiteral("abc12")), weak },
    };
    // The index printed on a failure starts at 0, so case 3 is the nine-digit phone number.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Paints the animation at three moments and probes single pixels, so the order of circle, first
// stroke and second stroke is checked without running a timer.
TEST(OnboardingCheckMark, DrawsTheCircleThenTheTwoStrokes)
{
    // Paints one moment on a transparent image, so a pixel with alpha 0 is one the drawing has not
    // reached.
    const auto draw = [](double t) {
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Step3Success::paintCheck(p, 200, 200, t);
        return image;
    };
    // Takes the point as fractions of the side: (0.32, 0.60) becomes pixel (64, 120) and (0.70,
    // 0.38) becomes (140, 76). It asks for pure white, so a blended edge pixel does not count as
    // part of a stroke.
    const auto white = [](const QImage &image, double x, double y) {
        return image.pixelColor(int(x * 200), int(y * 200)) == QColor(Qt::white);
    };
    // Near A, on the first stroke, and on the second stroke near C.
    const QPointF firstStroke(0.32, 0.60), secondStroke(0.70, 0.38);
    // At 0.3 the centre already has the circle's colour, but the pixel 80 above it is still
    // untouched and no stroke has begun.
    const QImage early = draw(0.3);
    EXPECT_EQ(early.pixelColor(100, 100), QColor(0x11, 0x87, 0x5D));
    EXPECT_EQ(early.pixelColor(100, 20).alpha(), 0) << "the circle grows with t";
    EXPECT_FALSE(white(early, firstStroke.x(), firstStroke.y()));
    // At 0.7 the first stroke has passed its probe point while the second has not yet come to its
    // own.
    const QImage middle = draw(0.7);
    EXPECT_TRUE(white(middle, firstStroke.x(), firstStroke.y()));
    EXPECT_FALSE(white(middle, secondStroke.x(), secondStroke.y()));
    const QImage done = draw(1.0);
    EXPECT_TRUE(white(done, firstStroke.x(), firstStroke.y()));
    EXPECT_TRUE(white(done, secondStroke.x(), secondStroke.y()));

    // The mark overshoots: it is 15 percent too large at 0.6 and back to its true size at the end.
    EXPECT_DOUBLE_EQ(Step3Success::checkScale(0.6), 1.15);
    EXPECT_DOUBLE_EQ(Step3Success::checkScale(1.0), 1.0);
}

// The word "Exception:" is taken out wherever it stands, and the blank left at the front is
// trimmed. In "ApiException: Hata" the cut falls inside a word, so "Api" stays and the blank after
// the colon now separates it from "Hata".
TEST(OnboardingFirstSyncTexts, CleansTheFailureAndCutsTheTrace)
{
    EXPECT_EQ(BootstrapLoadingView::cleanErrorText(QStringLiteral("Exception: İlk senkronizasyon tamamlanamadı.")),
              QStringLiteral("İlk senkronizasyon tamamlanamadı."));
    EXPECT_EQ(BootstrapLoadingView::cleanErrorText(QStringLiteral("ApiException: Hata (Status: 503)")),
              QStringLiteral("Api Hata (Status: 503)"));
    // A trace of 2000 characters is cut to its first 500, and a short one is kept whole. The limit
    // applies to the trace alone, not to the message line before it.
    const QString trace(2000, QLatin1Char('x'));
    EXPECT_EQ(BootstrapLoadingView::auditNotes(QStringLiteral("Hata"), trace),
              QStringLiteral("Bootstrap senkronizasyonu başarısız: Hata\n") + QString(500, QLatin1Char('x')));
    EXPECT_EQ(BootstrapLoadingView::auditNotes(QStringLiteral("Hata"), QStringLiteral("kısa")),
              QStringLiteral("Bootstrap senkronizasyonu başarısız: Hata\nkısa"));
}

// Builds single views without the program behind them, so province data and results pass through
// the constructor's arguments.
class OnboardingViewTest : public ::testing::Test
{
protected:
    // One province with two districts, one with a single district and one with none, so each state
    // of the district list can be reached. The order of the names is given separately and puts
    // İzmir at index 2.
    static CityList cities()
    {
        CityList list;
        list.districtsByCity = { { QStringLiteral("İzmir"), { QStringLiteral("Konak"), QStringLiteral("Bornova") } },
                                 { QStringLiteral("Zonguldak"), { QStringLiteral("Ereğli") } },
                                 { QStringLiteral("Bayburt"), {} } };
        list.names = { QStringLiteral("Bayburt"), QStringLiteral("Zonguldak"), QStringLiteral("İzmir") };
        return list;
    }
};

// Goes through the form in one sitting: an empty name, a phone number that is too short, a missing
// business type, a change of province and at last a valid press. What was typed stays in the
// fields between presses, so the order of these steps matters.
TEST_F(OnboardingViewTest, BusinessStepStartsOnDemoAndChecksBeforeHandingOn)
{
    // A host of its own, so the step's notice is read here and reaches no later screen.
    AppNotificationHost host;
    // Stays empty until the step hands its data on, which lets the test tell a press that was
    // stopped from one that passed.
    std::optional<std::pair<BusinessInfo, InitialDataSetup>> handed;
    BusinessInfo stored;
    stored.city = QStringLiteral("İzmir");
    // The last argument supplies the provinces, here from the small list above.
    Step1BusinessInfo view(stored, InitialDataSetup {},
                           [&](BusinessInfo b, InitialDataSetup s) { handed = std::pair { b, s }; }, {},
                           [] { return std::optional<CityList>(cities()); });
    view.resize(1366, 768);
    view.show();
    // The provinces do not have to be there when the constructor returns, and the district count
    // below depends on them.
    EXPECT_TRUE(waitUntil([&] { return view.citiesLoaded(); }, 30000));
    // A stored province shows its districts at once.
    EXPECT_EQ(view.districtField()->box()->count(), 2);
    // A default InitialDataSetup selects the demo card, so a user who touches neither card gets
    // demo data.
    EXPECT_TRUE(view.modeCard(SetupMode::demo)->isSelected());
    EXPECT_FALSE(view.modeCard(SetupMode::standard)->isSelected());
    EXPECT_EQ(view.currencyField()->currentValue(), QStringLiteral("₺"));
    EXPECT_TRUE(view.data().taxIncluded);
    EXPECT_EQ(view.data().businessType, QString());

    // The first press meets an empty form. It marks the field and hands nothing on.
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(view.field(QStringLiteral("İşletme Adı *"))->error(), QStringLiteral("İşletme adı gerekli"));
    EXPECT_FALSE(handed);
    // The blanks around the name are typed on purpose; the name handed on at the end must come
    // without them.
    typeInto(view.field(QStringLiteral("İşletme Adı *"))->edit(), QStringLiteral("  Korva Market "));
    typeInto(view.field(QStringLiteral("Yetkili Adı Soyadı *"))->edit(), QStringLiteral("Ayşe Yılmaz"));
    // Nine digits, one too few. The "4" typed further down is appended and makes it 5321112234,
    // which is long enough.
    typeInto(view.field(QStringLiteral("Telefon *"))->edit(), QStringLiteral("532111223"));
    typeInto(view.field(QStringLiteral("Vergi No *"))->edit(), QStringLiteral("1234567890"));
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(view.field(QStringLiteral("Telefon *"))->error(), QStringLiteral("Geçerli bir numara girin"));
    typeInto(view.field(QStringLiteral("Telefon *"))->edit(), QStringLiteral("4"));
    // Every field valid but no kind chosen: the step stays.
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_FALSE(handed);
    // The missing type has no field of its own to carry an error, so it is reported as a notice in
    // the host. The assert guards the access to its text on the next line.
    ASSERT_TRUE(host.shown());
    EXPECT_EQ(host.shown()->text, QStringLiteral("Lütfen işletme türünü seçin"));

    // A province change clears the district; a province without districts cannot open the list.
    view.districtField()->box()->setCurrentIndex(0);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so the
    // signal is sent by hand to let the view take the choice over.
    Q_EMIT view.districtField()->box()->activated(0);
    EXPECT_EQ(view.data().district, QStringLiteral("Konak"));
    // Looked up by its data, so the test does not depend on where Bayburt stands in the list.
    const int bayburt = view.cityField()->box()->findData(QStringLiteral("Bayburt"));
    view.cityField()->box()->setCurrentIndex(bayburt);
    Q_EMIT view.cityField()->box()->activated(bayburt);
    EXPECT_EQ(view.data().district, QString());
    EXPECT_FALSE(view.districtField()->canOpen());
    // Names beginning with İ come after those beginning with Z.
    EXPECT_EQ(view.cityField()->box()->itemText(2), QStringLiteral("İzmir"));

    // With the type chosen, the last obstacle is gone. The click on the standard card replaces the
    // demo choice, and the mode handed on proves it.
    QTest::mouseClick(view.typeCard(QStringLiteral("Market")), Qt::LeftButton);
    QTest::mouseClick(view.modeCard(SetupMode::standard), Qt::LeftButton);
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->first.businessName, QStringLiteral("Korva Market"));
    EXPECT_EQ(handed->first.businessType, QStringLiteral("Market"));
    // The province chosen later, not the İzmir that the view was opened with. The e-mail was left
    // empty and did not hold the step back.
    EXPECT_EQ(handed->first.city, QStringLiteral("Bayburt"));
    EXPECT_EQ(handed->first.email, QString());
    EXPECT_EQ(handed->second.mode, SetupMode::standard);
}

// The exception of the loader must not leave the view. The province field keeps its loading text
// and stays closed, and the district field still asks for a province first.
TEST_F(OnboardingViewTest, AMissingProvinceListKeepsLoadingAndTheRestWorks)
{
    // The return type is spelled out because a body that only throws would otherwise make the
    // lambda return void.
    Step1BusinessInfo view(BusinessInfo {}, InitialDataSetup {}, {}, {},
                           []() -> std::optional<CityList> { throw AppError(QStringLiteral("yok")); });
    view.show();
    // Gives the load a chance to run and fail before the fields are read.
    processEvents();
    EXPECT_FALSE(view.citiesLoaded());
    EXPECT_EQ(view.cityField()->box()->placeholderText(), QStringLiteral("Yükleniyor..."));
    EXPECT_FALSE(view.cityField()->canOpen());
    EXPECT_EQ(view.districtField()->box()->placeholderText(), QStringLiteral("Önce il seçin"));
}

// Begins with four digits, switches to six and continues on the same form. The full name comes
// from the stored data, so that field needs no typing.
TEST_F(OnboardingViewTest, AdminStepSwitchesPinLengthAndTakesOnlyDigits)
{
    std::optional<AdminInfo> handed;
    AdminInfo stored;
    stored.adminFullName = QStringLiteral("Ayşe Yılmaz");
    Step2AdminAccount view(stored, [&](AdminInfo a) { handed = a; }, {});
    view.show();
    QLineEdit *pin = view.field(QStringLiteral("PIN *"))->edit();
    QLineEdit *repeat = view.field(QStringLiteral("PIN Tekrar *"))->edit();
    // The letter is dropped and the field is full after four digits, so the 5 is dropped too and
    // "1234" remains.
    typeInto(pin, QStringLiteral("12a345"));
    EXPECT_EQ(pin->text(), QStringLiteral("1234"));
    typeInto(repeat, QStringLiteral("1234"));
    // Changing the length empties both fields, so digits typed for the old length do not stay
    // behind in the new one.
    QTest::mouseClick(view.pinChip(6), Qt::LeftButton);
    EXPECT_EQ(pin->text(), QString());
    EXPECT_EQ(repeat->text(), QString());
    // Four digits again, now one pair short of the chosen length. The "56" typed after the refusal
    // completes them to 123456.
    typeInto(pin, QStringLiteral("1234"));
    typeInto(repeat, QStringLiteral("1234"));
    // Passes the length check with its blank, as three characters, but is handed on trimmed to
    // "ab".
    typeInto(view.field(QStringLiteral("Kullanıcı Adı *"))->edit(), QStringLiteral(" ab"));
    typeInto(view.field(QStringLiteral("Şifre"))->edit(), QStringLiteral("gizliSifre1"));
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(view.field(QStringLiteral("PIN *"))->error(), QStringLiteral("6 haneli PIN girin"));
    typeInto(pin, QStringLiteral("56"));
    typeInto(repeat, QStringLiteral("56"));
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    // The consents are asked for, as the registration screen asks.
    EXPECT_EQ(view.consentError(), AuthConsents::kMissing);
    EXPECT_FALSE(handed);
    // Indexes 0 to 2 are the consents the step insists on. Marketing is left alone, does not hold
    // the step back and arrives as false.
    for (int i = 0; i < 3; ++i)
        view.consent(i)->setChecked(true);
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->username, QStringLiteral("ab"));
    EXPECT_EQ(handed->pin, QStringLiteral("123456"));
    EXPECT_TRUE(handed->acceptKvkk);
    EXPECT_FALSE(handed->acceptMarketing);
}

// Leaves most of the state empty to see what the summary does with missing values: the type row
// shows a dash instead of a blank.
TEST_F(OnboardingViewTest, SuccessSummaryShowsTheModeAndDashesAndFadesInLast)
{
    OnboardingState state;
    state.business.businessName = QStringLiteral("Korva Market");
    state.initialData.mode = SetupMode::standard;
    // The version text given here comes back unchanged as the last of the nine rows.
    Step3Success view(state, QStringLiteral("1.0.0"), {});
    const auto rows = view.summary();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows.at(0).second, QStringLiteral("Korva Market"));
    EXPECT_EQ(rows.at(1), std::pair(QStringLiteral("Tür"), QStringLiteral("—")));
    EXPECT_EQ(rows.at(3), std::pair(QStringLiteral("Kurulum"), QStringLiteral("Standart")));
    EXPECT_EQ(rows.at(8).second, QStringLiteral("1.0.0"));
    // With the transitions at zero length both animations have run.
    EXPECT_DOUBLE_EQ(view.cardsOpacity(), 1.0);
}

// A width of 600 still belongs to the narrow layout and 601 to the wide one. In sideMargin the
// narrow side takes the fixed 20 rather than 15 percent, which would be 90; at 1000 the share
// applies and gives 150.
TEST(OnboardingWelcome, SideInsetFollowsTheBreakpoint)
{
    EXPECT_EQ(OnboardingSplashScreen::sideInset(600), 28);
    EXPECT_EQ(OnboardingSplashScreen::sideInset(601), 150);
    EXPECT_EQ(OnboardingScroll::sideMargin(600, 0.15, 20), 20);
    EXPECT_EQ(OnboardingScroll::sideMargin(1000, 0.15, 20), 150);
}

// The onboarding after a full data reset, through the real screens against the double.
class OnboardingEndToEnd : public OnboardingProgramTest
{
protected:
    // Asks the router for a location and does not wait for the page, so callers poll for it
    // afterwards.
    void go(const QString &location) { container().read(routerProvider)->go(location); }
    // More than one button can carry the same object name, and one on a hidden widget must not be
    // clicked. It returns null while none is visible, which makes it usable as a condition to wait
    // for.
    QPushButton *visibleButton(const char *name)
    {
        for (QPushButton *b : m_window->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // Finds the field by its label, which serves as its object name, and takes the first match. It
    // is cleared before typing because typeInto appends, and fillAdmin goes over the same form
    // several times. A missing field is recorded as a failure, but the test runs on.
    void type(QWidget *root, const QString &label, const QString &text)
    {
        for (QLineEdit *edit : root->findChildren<QLineEdit *>(label)) {
            edit->clear();
            typeInto(edit, text);
            return;
        }
        ADD_FAILURE() << "no field " << label.toStdString();
    }
    // Welcome → business (demo, Market) → admin, filled.
    OnboardingStep2Page *reachAdminStep(bool shoot)
    {
        // Goes to the onboarding by its route, since the program itself starts at the sign-in
        // page.
        go(AppRoutes::onboarding);
        EXPECT_TRUE(waitUntil([&] { return page<OnboardingSplashScreen>() != nullptr; }, 30000));
        // 601 and 600 lie on either side of the layout's breakpoint; 1366 and 390 are a desktop
        // and a narrow window.
        if (shoot)
            for (const auto &[size, name] : { std::pair { QSize(1366, 768), "onboarding_welcome_1366" },
                                              std::pair { QSize(601, 900), "onboarding_welcome_601" },
                                              std::pair { QSize(600, 900), "onboarding_welcome_600" },
                                              std::pair { QSize(390, 800), "onboarding_welcome_390" } })
                grabToPng(m_window.get(), size, QString::fromLatin1(name));
        // The clicks that follow count on the desktop layout, whatever size the last picture was
        // taken at.
        m_window->resize(1366, 768);
        QTest::mouseClick(page<OnboardingSplashScreen>()->startButton(), Qt::LeftButton);
        // Tests the page, then its form, then the provinces, because each one is reached through
        // the one before. İzmir cannot be looked up below until the list has loaded.
        EXPECT_TRUE(waitUntil([&] { return page<OnboardingStep1Page>() && page<OnboardingStep1Page>()->form()
                                  && page<OnboardingStep1Page>()->form()->citiesLoaded(); }, 30000));
        // An expectation does not stop the function, and gtest's asserts cannot be used in one
        // that returns a value. So the pointers are tested again, and null tells the caller that
        // the step was not reached.
        if (!page<OnboardingStep1Page>() || !page<OnboardingStep1Page>()->form())
            return nullptr;
        Step1BusinessInfo *step1 = page<OnboardingStep1Page>()->form();
        type(step1, QStringLiteral("İşletme Adı *"), QStringLiteral("Korva Market"));
        type(step1, QStringLiteral("Yetkili Adı Soyadı *"), QStringLiteral("Ayşe Yılmaz"));
        type(step1, QStringLiteral("Telefon *"), QStringLiteral("0532 111 22 33"));
        type(step1, QStringLiteral("Vergi No *"), QStringLiteral("1234567890"));
        // Chooses the province the way a user would, with the signal sent by hand. No district is
        // picked, which shows later in the address sent to the cloud, and the mode stays on demo.
        const int izmir = step1->cityField()->box()->findData(QStringLiteral("İzmir"));
        step1->cityField()->box()->setCurrentIndex(izmir);
        Q_EMIT step1->cityField()->box()->activated(izmir);
        QTest::mouseClick(step1->typeCard(QStringLiteral("Market")), Qt::LeftButton);
        if (shoot)
            for (const auto &[size, name] : { std::pair { QSize(1366, 768), "onboarding_business_1366" },
                                              std::pair { QSize(601, 900), "onboarding_business_601" },
                                              std::pair { QSize(600, 900), "onboarding_business_600" },
                                              std::pair { QSize(390, 800), "onboarding_business_390" } })
                grabToPng(m_window.get(), size, QString::fromLatin1(name));
        m_window->resize(1366, 768);
        QTest::mouseClick(step1->nextButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return page<OnboardingStep2Page>() != nullptr; }, 30000));
        OnboardingStep2Page *step2 = page<OnboardingStep2Page>();
        if (!step2)
            return nullptr;
        // Leaves the form ready to send but does not press the button, so each caller decides what
        // the cloud answers first.
        fillAdmin(step2);
        if (shoot)
            for (const auto &[size, name] : { std::pair { QSize(1366, 768), "onboarding_admin_1366" },
                                              std::pair { QSize(601, 900), "onboarding_admin_601" },
                                              std::pair { QSize(600, 900), "onboarding_admin_600" },
                                              std::pair { QSize(390, 800), "onboarding_admin_390" } })
                grabToPng(m_window.get(), size, QString::fromLatin1(name));
        m_window->resize(1366, 768);
        return step2;
    }
    // From a fresh start through both steps and the codes to the success page.
    OnboardingSuccessPage *reachSuccess()
    {
        start();
        OnboardingStep2Page *step2 = reachAdminStep(false);
        EXPECT_TRUE(step2) << location().toStdString();
        if (!step2)
            return nullptr;
        // This press registers the account. The codes are then shown on the admin step, and the
        // success page comes after they have been confirmed as saved.
        QTest::mouseClick(step2->form()->nextButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return visibleButton("codesSaved") != nullptr; }, 30000));
        if (!visibleButton("codesSaved"))
            return nullptr;
        QTest::mouseClick(visibleButton("codesSaved"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return page<OnboardingSuccessPage>() != nullptr; }, 30000));
        return page<OnboardingSuccessPage>();
    }
    // Can be called again on the same form. The user name is an e-mail address here, and the
    // second workstation signs in with it and the same password.
    void fillAdmin(OnboardingStep2Page *step2)
    {
        Step2AdminAccount *form = step2->form();
        type(form, QStringLiteral("Ad Soyad *"), QStringLiteral("Ayşe Yılmaz"));
        type(form, QStringLiteral("Kullanıcı Adı *"), QStringLiteral("ayse@korva.com"));
        type(form, QStringLiteral("PIN *"), QStringLiteral("1234"));
        type(form, QStringLiteral("PIN Tekrar *"), QStringLiteral("1234"));
        type(form, QStringLiteral("Şifre"), QStringLiteral("gizliSifre1"));
        // Marketing stays unchecked, so the registration must carry it as false.
        for (int i = 0; i < 3; ++i)
            form->consent(i)->setChecked(true);
    }
    // Gives an empty text when no host is mounted or it shows nothing, so it can be polled at any
    // moment.
    QString notificationText()
    {
        AppNotificationHost *host = AppNotificationHost::mounted();
        return host && host->shown() ? host->shown()->text : QString();
    }
};

// The whole way of a newcomer who takes the demo data, from the welcome screen to the shell, with
// pictures of each screen. The later checks compare what the user typed with the request, the
// local tables and the first push.
TEST_F(OnboardingEndToEnd, AfterADataResetTheOnboardingSeedsRegistersAndSyncsIntoTheShell)
{
    start();
    OnboardingStep2Page *step2 = reachAdminStep(true);
    ASSERT_TRUE(step2) << location().toStdString();
    QTest::mouseClick(step2->form()->nextButton(), Qt::LeftButton);
    // A second press while the save runs starts nothing.
    if (step2->form()->isVisible())
        QTest::mouseClick(step2->form()->nextButton(), Qt::LeftButton);
    // Codes on the screen mean that the registration and the local writes are done.
    ASSERT_TRUE(waitUntil([&] { return visibleButton("copyCodes") != nullptr; }, 30000));
    grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("onboarding_codes_1366"));
    grabToPng(m_window.get(), QSize(390, 800), QStringLiteral("onboarding_codes_390"));
    m_window->resize(1366, 768);
    QTest::mouseClick(visibleButton("copyCodes"), Qt::LeftButton);
    // One code to a line with no line break at the end; a trailing one would make the split give
    // 11 parts.
    EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 10);
    // Copying does not move the user on. The admin route stays until the codes are confirmed as
    // saved.
    EXPECT_EQ(location(), AppRoutes::onboardingAdmin);
    QTest::mouseClick(visibleButton("codesSaved"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page<OnboardingSuccessPage>() != nullptr; }, 30000));
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "onboarding_success_1366" },
                                      std::pair { QSize(601, 900), "onboarding_success_601" },
                                      std::pair { QSize(600, 900), "onboarding_success_600" },
                                      std::pair { QSize(390, 800), "onboarding_success_390" } })
        grabToPng(m_window.get(), size, QString::fromLatin1(name));
    m_window->resize(1366, 768);
    // One request in spite of the two presses. The assert also protects front() on the next line.
    ASSERT_EQ(registrations().size(), 1u);
    const Json sent = registrations().front();
    EXPECT_EQ(sent["company_name"], "Korva Market");
    // No district was chosen, so the part before the comma is empty.
    EXPECT_EQ(sent["address"], ", İzmir");
    EXPECT_EQ(sent["accept_kvkk"], true);
    EXPECT_EQ(sent["accept_marketing"], false);

    // Starts the first sync. The shell appears when it has gone through, so waiting for the shell
    // also waits for the sync.
    QTest::mouseClick(page<OnboardingSuccessPage>()->view()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routed()->shell() != nullptr; }, 30000));
    EXPECT_EQ(location(), AppRoutes::home);

    const Settings settings = container().read(settingsRepositoryProvider)->getSettings();
    EXPECT_EQ(settings.businessName, QStringLiteral("Korva Market"));
    EXPECT_EQ(settings.businessType, QStringLiteral("Market"));
    // Salted and slow, never the bare digest of the four digits.
    ASSERT_TRUE(settings.adminPinCode);
    EXPECT_TRUE(settings.adminPinCode->startsWith(QStringLiteral("pbkdf2$10000$")));
    EXPECT_TRUE(AdminPin::verify(QStringLiteral("1234"), *settings.adminPinCode));
    EXPECT_FALSE(settings.adminPinCode->contains(
            QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4")));
    // The demo records have fixed keys, so they can be looked up directly instead of being
    // searched for by content.
    EXPECT_TRUE(container().read(productRepositoryProvider)->findById(QStringLiteral("8690001001001")));
    EXPECT_TRUE(container().read(customerRepositoryProvider)->findById(DemoDataSeeder::kCustomerId));
    EXPECT_TRUE(container().read(orderRepositoryProvider)->findById(DemoDataSeeder::kOrderId));
    EXPECT_TRUE(container().read(saleRepositoryProvider)->findByIdempotencyKey(DemoDataSeeder::kSaleKey));
    // The first sync carried the demo records to the cloud.
    const Json pushes = control("received", Json { { "path", "/api/v4/sync/push" } });
    // Searches all pushes as one text, so it does not matter which request carried which record.
    const std::string pushed = pushes.dump();
    EXPECT_NE(pushed.find("8690001001001"), std::string::npos);
    EXPECT_NE(pushed.find(DemoDataSeeder::kCustomerId.toStdString()), std::string::npos);
    EXPECT_NE(pushed.find(DemoDataSeeder::kOrderId.toStdString()), std::string::npos);
    // Once it has finished, the onboarding's routes lead home again.
    go(AppRoutes::onboardingAdmin);
    ASSERT_TRUE(waitUntil([&] { return location() == AppRoutes::home; }, 30000));
}

// Three refusals one after another on the same open page, each followed by a check that the form
// is usable again and that nobody was signed in.
TEST_F(OnboardingEndToEnd, RefusedRegistrationsShowTheirErrorAndTheFormAgain)
{
    start();
    OnboardingStep2Page *step2 = reachAdminStep(false);
    ASSERT_TRUE(step2) << location().toStdString();
    Json nine = Json::array();
    // One code short of the ten that a registration has to deliver.
    for (int i = 0; i < 9; ++i)
        nine.push_back("C" + std::to_string(i));
    struct Case
    {
        Json script;
        QString shown;
    };
    // The page puts "Kayıt hatası: " before the error's own text. The second case shows the
    // cloud's message, while the other two show texts of the program, for a wrong number of codes
    // and for an answer it cannot read.
    const std::vector<Case> cases {
        { Json { { "status", 201 }, { "body", Json { { "recovery_codes", nine } } } },
          QStringLiteral("Kayıt hatası: Kurtarma kodları oluşturulamadı. Kayıt güvenle tamamlanamadı.") },
        { Json { { "status", 409 }, { "body", Json { { "error", Json { { "message", "Bu şirket zaten kayıtlı." } } } } } },
          QStringLiteral("Kayıt hatası: Bu şirket zaten kayıtlı.") },
        { Json { { "status", 500 }, { "fault", "malformed" } },
          QStringLiteral("Kayıt hatası: Sunucu kayıt hatası.") },
    };
    // One picture of a refused form is enough, so only the first case takes it.
    bool shot = false;
    for (const Case &c : cases) {
        Json script = c.script;
        script["path"] = "/api/v1/auth/register";
        control("script", script);
        // Needed in every round, because a refusal puts the form back and empties the PIN.
        fillAdmin(step2);
        QTest::mouseClick(step2->form()->nextButton(), Qt::LeftButton);
        // Waits for both: the save must be over and its notice on screen. With the text alone, the
        // form could be read before it was put back.
        ASSERT_TRUE(waitUntil([&] { return !step2->isSaving() && notificationText() == c.shown; }, 30000));
        if (!shot) {
            grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("onboarding_refused_1366"));
            shot = true;
        }
        // Moves the host past the notice just read, before the next case puts up its own.
        AppNotificationHost::mounted()->showNext();
        // The form again as the page read it when it opened; nobody signed in.
        EXPECT_EQ(step2->form()->field(QStringLiteral("PIN *"))->text(), QString());
        EXPECT_FALSE(container().read(authNotifierProvider)->state().valueOrNull());
        // The business name was typed in the first step but must not reach the settings until a
        // registration succeeds.
        EXPECT_NE(container().read(settingsRepositoryProvider)->getSettings().businessName,
                  QStringLiteral("Korva Market"));
    }
    // Opened again, the step shows the names typed before and empty PIN and password.
    go(AppRoutes::onboardingBusiness);
    go(AppRoutes::onboardingAdmin);
    // The comparison with step2 rules out the page that was open before, which can still be the
    // current one just after the call to go().
    ASSERT_TRUE(waitUntil([&] { return page<OnboardingStep2Page>() && page<OnboardingStep2Page>() != step2; }, 30000));
    EXPECT_EQ(page<OnboardingStep2Page>()->form()->field(QStringLiteral("Ad Soyad *"))->text(),
              QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(page<OnboardingStep2Page>()->form()->field(QStringLiteral("Şifre"))->text(), QString());
}

// The account and the local records exist already; what fails here is the sync behind the start
// button. The test follows the failure to the screen and to the audit log, then lets the retry
// through.
TEST_F(OnboardingEndToEnd, AFirstSyncFailingOnAServerErrorPassesOnRetry)
{
    ASSERT_TRUE(reachSuccess());
    // Answers up to 50 bootstrap calls with the error, so attempts that the sync repeats by itself
    // do not slip through to a good answer.
    control("script", Json { { "path", "/api/v4/sync/bootstrap" }, { "status", 500 }, { "count", 50 },
                             { "body", Json { { "message", "Bakım" } } } });
    QTest::mouseClick(page<OnboardingSuccessPage>()->view()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        // The sync takes its timers from the fixture's manual source, so a delay in it does not
        // pass unless the test moves the time. Each poll moves it on by one second.
        m_syncTimers.advanceMs(1000);
        return page<BootstrapLoadingView>() && page<BootstrapLoadingView>()->errorText();
    }, 30000)) << location().toStdString();
    // Takes the scripted error away before the retry. Otherwise what is left of the 50 answers
    // would fail that as well.
    control("reset");
    BootstrapLoadingView *view = page<BootstrapLoadingView>();
    EXPECT_FALSE(view->isRunning());
    // The text has been through cleanErrorText, so the word does not reach the user.
    EXPECT_FALSE(view->errorText()->contains(QStringLiteral("Exception:")));
    EXPECT_EQ(view->splash()->headline(), BrandedSplashScreen::failureTitle());
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "onboarding_first_sync_failed_1366" },
                                      std::pair { QSize(390, 800), "onboarding_first_sync_failed_390" } })
        grabToPng(m_window.get(), size, QString::fromLatin1(name));
    m_window->resize(1366, 768);
    const std::vector<AuditEvent> failures
            = container().read(auditRepositoryProvider)->getEvents(QStringLiteral("bootstrap_sync_failed"));
    // One failed run leaves one event, however many requests it made. The assert comes before
    // front() is used.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front().entityId(), QStringLiteral("bootstrap"));
    EXPECT_TRUE(failures.front().notes()->startsWith(QStringLiteral("Bootstrap senkronizasyonu başarısız: ")));
    // The retry is an optional callback of the splash, so it is checked before it is called.
    ASSERT_TRUE(view->splash()->config().onRetry);
    // A second retry while the first runs is ignored.
    view->splash()->config().onRetry();
    // The view is running as soon as the callback returns, so the startSync() right after it falls
    // into a run in progress.
    EXPECT_TRUE(view->isRunning());
    view->startSync();
    ASSERT_TRUE(waitUntil([&] { return routed()->shell() != nullptr; }, 30000));
}

// The first program seeds, registers and pushes; the second has an empty home folder and the same
// cloud. Demo records found there can therefore have come from the cloud, provided it did not seed
// any itself, which the last two checks settle.
TEST_F(OnboardingEndToEnd, ASecondWorkstationSigningInGetsTheDemoRecordsFromItsFirstCycle)
{
    ASSERT_TRUE(reachSuccess());
    QTest::mouseClick(page<OnboardingSuccessPage>()->view()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routed()->shell() != nullptr; }, 30000));
    // The pushes that carry a demo record; the other workstation must add none.
    auto demoPushes = [&] {
        // Counts requests, not records: a push counts once when its body mentions the demo
        // product's key.
        int count = 0;
        for (const Json &r : control("received", Json { { "path", "/api/v4/sync/push" } })
                                     .value("requests", Json::array()))
            if (r.value("body", std::string()).find("8690001001001") != std::string::npos)
                ++count;
        return count;
    };
    const int pushedByFirst = demoPushes();
    // Without a push from the first workstation, the equality at the end would hold with zero on
    // both sides and say nothing.
    ASSERT_GT(pushedByFirst, 0);

    // Another machine of the company: it starts at the sign-in, not at the onboarding.
    startAnotherWorkstation();
    // Everything taken from the first program is gone by now; container(), page() and location()
    // answer for the new one.
    EXPECT_EQ(location(), AppRoutes::login);
    QPushButton *signIn = nullptr;
    // Picks the button by its text and skips hidden ones, so it does not press a button of the
    // same text that the user cannot see.
    for (QPushButton *b : m_window->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == QStringLiteral("Giriş Yap"))
            signIn = b;
    ASSERT_TRUE(signIn);
    QTest::mouseClick(signIn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page<LoginFormPage>() != nullptr; }, 30000));
    LoginFormPage *form = page<LoginFormPage>();
    form->userField()->edit()->clear();
    // The e-mail and password that fillAdmin registered. Both are plain ASCII, so the test library
    // can type them without typeInto.
    QTest::keyClicks(form->userField()->edit(), QStringLiteral("ayse@korva.com"));
    QTest::keyClicks(form->passwordField()->edit(), QStringLiteral("gizliSifre1"));
    QTest::mouseClick(form->signInButton()->button(), Qt::LeftButton);
    // Allows twice the usual time, since the sign-in here has to lead all the way into the shell.
    ASSERT_TRUE(waitUntil([&] { return routed()->shell() != nullptr; }, 60000)) << location().toStdString();
    EXPECT_EQ(location(), AppRoutes::home);

    // Runs one more cycle and waits for its end, so the status and the records are read after a
    // finished sync. On a failure the last error is printed with the status.
    awaitTask(container().read(syncProvider)->triggerSync());
    EXPECT_EQ(container().read(syncProvider)->state().status, SyncStatus::success)
            << container().read(syncProvider)->state().lastError.value_or(QString()).toStdString();
    // The same four fixed keys as on the first workstation, each looked up in the second one's own
    // database.
    EXPECT_TRUE(container().read(productRepositoryProvider)->findById(QStringLiteral("8690001001001")));
    EXPECT_TRUE(container().read(customerRepositoryProvider)->findById(DemoDataSeeder::kCustomerId));
    EXPECT_TRUE(container().read(orderRepositoryProvider)->findById(DemoDataSeeder::kOrderId));
    EXPECT_TRUE(container().read(saleRepositoryProvider)->findByIdempotencyKey(DemoDataSeeder::kSaleKey));
    // It neither registered again nor seeded and pushed demo records of its own.
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_EQ(demoPushes(), pushedByFirst);
}

} // namespace
} // namespace korvane::test
