/*
 * Runs the onboarding save of the real program against a loopback cloud, without going through the
 * screens. Each test starts the program, saves a filled-in state and then reads back what reached
 * the cloud, the settings row, the preferences and the product table. Answers that differ from the
 * cloud's usual ones are scripted before the save that is to meet them. start() has to come first,
 * because container() reaches into the program entry that it creates.
 */
#include "presentation/pages/onboarding/onboarding_fixture.h"

#include "domain/models/business_profile.h"
#include "domain/repositories/i_business_profile_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "domain/repositories/i_settings_repository.h"
#include "domain/services/admin_pin.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/settings/settings_providers.h"

namespace korvane::test {
namespace {

// Tax number, e-mail and marketing consent keep their defaults here; the first test relies on that
// when it expects nullopt twice and a sent false.
OnboardingState newcomer(SetupMode mode = SetupMode::standard)
{
    OnboardingState s;
    s.business.businessName = QStringLiteral("Korva Market");
    s.business.ownerName = QStringLiteral("Ayşe Yılmaz");
    s.business.phone = QStringLiteral("0532 111 22 33");
    s.business.city = QStringLiteral("İzmir");
    s.business.district = QStringLiteral("Bornova");
    s.business.businessType = QStringLiteral("Market");
    s.admin.adminFullName = QStringLiteral("Ayşe Yılmaz");
    s.admin.username = QStringLiteral("ayse_korva");
    s.admin.pin = QStringLiteral("1234");
    s.admin.password = QStringLiteral("gizliSifre1");
    s.admin.acceptTerms = s.admin.acceptPrivacy = s.admin.acceptKvkk = true;
    s.initialData.mode = mode;
    return s;
}

// The body of a register answer with codes CODE-0 to CODE-(n-1). A good save yields ten, so 9 and
// 11 are the nearest wrong counts on either side.
Json codesAnswer(int n)
{
    Json codes = Json::array();
    for (int i = 0; i < n; ++i)
        codes.push_back("CODE-" + std::to_string(i));
    return Json { { "message", "ok" }, { "recovery_codes", codes } };
}

class OnboardingControllerTest : public OnboardingProgramTest
{
protected:
    // Blocks until the save task ends, for at most 15000 ms, and lets its exception through to the
    // caller. The texts of an earlier save are dropped first, so the list holds one run.
    QStringList save(const OnboardingState &state)
    {
        statuses.clear();
        return awaitTask(container().read(onboardingControllerProvider)
                                 ->saveOnboardingData([this](const QString &s) { statuses << s; },
                                                      state),
                         15000);
    }
    // Turns the exception of a refused save into its text. A save that passes gives a marker text
    // instead, so the comparison in the caller fails readably.
    QString failure(const OnboardingState &state)
    {
        try {
            save(state);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }
    // Reads the row afresh and returns it by value, so a copy taken before a save does not change
    // with it.
    Settings settings() { return container().read(settingsRepositoryProvider)->getSettings(); }

    QStringList statuses;
};

TEST_F(OnboardingControllerTest, RegistersSignsInAndWritesBusinessFieldsAndPinOverTheRow)
{
    start();
    // A setting of this workstation that the onboarding must leave alone.
    Settings before = settings();
    // Written before the save so that the check at the end can tell a merge into the existing row
    // from a replacement of it.
    before.printerPort = 9105;
    container().read(settingsRepositoryProvider)->updateSettings(before);

    const QStringList codes = save(newcomer());
    EXPECT_EQ(codes.size(), 10);
    // The texts come in the order of the work: the account at the cloud, then the local settings,
    // then the setup mode.
    EXPECT_EQ(statuses, QStringList({ QStringLiteral("Hesabınız oluşturuluyor..."),
                                      QStringLiteral("Yerel ayarlar kaydediliyor..."),
                                      QStringLiteral("Kurulum modu uygulanıyor...") }));
    const std::vector<Json> sent = registrations();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> keys;
    for (auto it = sent[0].begin(); it != sent[0].end(); ++it)
        keys.push_back(it.key());
    // Compared by position, so this fixes the order of the fields as well as the set of them.
    EXPECT_EQ(keys, (std::vector<std::string> { "company_name", "name", "email", "password", "phone",
                                                "tax_number", "city", "district", "address",
                                                "accept_terms", "accept_privacy", "accept_kvkk",
                                                "accept_marketing" }));
    // The user name travels in the email field, even when it is no e-mail address. The address is
    // joined as district, then city.
    EXPECT_EQ(sent[0]["email"], "ayse_korva");
    EXPECT_EQ(sent[0]["address"], "Bornova, İzmir");
    EXPECT_EQ(sent[0]["accept_marketing"], false);

    EXPECT_TRUE(container().read(authNotifierProvider)->state().valueOrNull());
    const Settings after = settings();
    // Salted and slow, never the bare digest of the four digits.
    ASSERT_TRUE(after.adminPinCode);
    EXPECT_TRUE(after.adminPinCode->startsWith(QStringLiteral("pbkdf2$10000$")));
    EXPECT_TRUE(AdminPin::verify(QStringLiteral("1234"), *after.adminPinCode));
    EXPECT_FALSE(after.adminPinCode->contains(
            QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4")));
    EXPECT_EQ(after.businessName, QStringLiteral("Korva Market"));
    EXPECT_EQ(after.businessAddress, QStringLiteral("Bornova, İzmir"));
    // What newcomer() left unset is stored as absent, not as an empty text.
    EXPECT_EQ(after.businessTaxId, std::nullopt);
    EXPECT_EQ(after.businessEmail, std::nullopt);
    EXPECT_EQ(after.printerPort, 9105);
    const std::optional<BusinessProfile> profile
            = container().read(businessProfileRepositoryProvider)->getProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->type, QStringLiteral("Market"));
    EXPECT_EQ(profile->taxNumber, std::nullopt);
    EXPECT_EQ(profile->email, std::nullopt);
    Preferences &prefs = *container().read(sharedPreferencesProvider);
    EXPECT_EQ(prefs.getString(QStringLiteral("admin_username")), QStringLiteral("ayse_korva"));
    EXPECT_EQ(prefs.getString(QStringLiteral("admin_full_name")), QStringLiteral("Ayşe Yılmaz"));
    // A standard start creates no products.
    EXPECT_EQ(container().read(productRepositoryProvider)->count(), 0);
}

// All cases share one running program. Each proves that nothing was written, which also leaves the
// next one a clean start.
TEST_F(OnboardingControllerTest, RefusalsAndWrongCodeCountsFailWithTheirTextsAndWriteNothing)
{
    start();
    struct Case
    {
        const char *what;
        Json script;
        QString message;
    };
    // A text under error.message is passed on word for word. An answer without that object, or one
    // that is not JSON at all, falls back to the fixed refusal text.
    const std::vector<Case> cases {
        { "9 codes", Json { { "status", 201 }, { "body", codesAnswer(9) }, { "handle", true } },
          OnboardingController::kCodesFailedText },
        { "11 codes", Json { { "status", 201 }, { "body", codesAnswer(11) }, { "handle", true } },
          OnboardingController::kCodesFailedText },
        { "error.message", Json { { "status", 409 }, { "body", Json { { "error", { { "message", "Bu e-posta adresi zaten kayıtlı." } } } } } },
          QStringLiteral("Bu e-posta adresi zaten kayıtlı.") },
        { "no error object", Json { { "status", 400 }, { "body", Json { { "message", "x" } } } },
          OnboardingController::kRefusedText },
        { "not JSON", Json { { "status", 500 }, { "body", "<html>down</html>" } },
          OnboardingController::kRefusedText },
    };
    int n = 0;
    for (const Case &c : cases) {
        Json script = c.script;
        script["path"] = "/api/v1/auth/register";
        control("script", script);
        // Demo mode, so that seeding done too early would show up in the product count below.
        OnboardingState state = newcomer(SetupMode::demo);
        // Counts up from user1 to user5, so no case repeats the user name of an earlier one.
        state.admin.username = QStringLiteral("user%1").arg(++n);
        EXPECT_EQ(failure(state), c.message) << c.what;
        EXPECT_FALSE(settings().adminPinCode) << c.what;
        EXPECT_FALSE(container().read(sharedPreferencesProvider)->containsKey(QStringLiteral("admin_username"))) << c.what;
        EXPECT_EQ(container().read(productRepositoryProvider)->count(), 0) << c.what;
    }
}

// A refused sign-in does not fail the save: the codes still come back, the PIN is stored and the
// seven demo products are there.
TEST_F(OnboardingControllerTest, DemoStartSeedsAndAFailedSignInStillWritesTheRecords)
{
    start();
    // The account is made, but the sign-in right after it is refused.
    control("script", Json { { "path", "/api/v1/auth/login" }, { "status", 500 } });
    const QStringList codes = save(newcomer(SetupMode::demo));
    EXPECT_EQ(codes.size(), 10);
    EXPECT_FALSE(container().read(authNotifierProvider)->state().valueOrNull());
    EXPECT_TRUE(settings().adminPinCode);
    EXPECT_EQ(container().read(productRepositoryProvider)->count(), 7);
}

// The codes come with the answer to the registration, so a local failure after it must carry them
// out in the exception. Saving the same state again returns those codes and continues with the
// local part.
TEST_F(OnboardingControllerTest, ALocalFailureKeepsTheCodesAndTheRetryDoesNotRegisterAgain)
{
    start();
    OnboardingState state = newcomer();
    // An onboarding whose database is gone after the account was made.
    auto &db = DatabaseManager::instance().database();
    // Makes the local writes fail while the cloud still answers. It has to be lifted before the
    // retry, which writes to the same database.
    db.setBackupWriteFlag(true);
    QStringList kept;
    try {
        save(state);
    } catch (const OnboardingLocalStepError &e) {
        kept = e.codes();
    }
    db.setBackupWriteFlag(false);
    // Stops here if the first save did not throw, since kept would then be empty and the
    // comparison below would prove nothing.
    ASSERT_EQ(kept.size(), 10);
    EXPECT_EQ(save(state), kept);
    // Two saves, one register call at the cloud.
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_TRUE(settings().adminPinCode);
}

} // namespace
} // namespace korvane::test
