/*
 * Drives the settings state holder against a local cloud double and checks how the company
 * identity is pulled, merged and pushed. Two clients reach the same double: `api` as the signed-in
 * owner, `control` for the endpoints that list calls, clear them and script answers. A test
 * prepares the local row and preferences, then builds a container; reading the provider starts the
 * sync. Because that sync runs on its own, tests wait for a preference, a stored value or a log
 * line before asserting on the settings row, the preferences and the cloud record.
 */
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/cloud_double_process.h"
#include "support/settled_holder.h"

namespace korvane {
namespace {

using test::awaitTask;
using test::CapturedLog;

// Stays true while a local identity change has not reached the cloud; a start that finds it true
// pushes instead of pulling.
const QString kCompanyDirty = QStringLiteral("sync_v4_company_dirty");
// Cloud version last seen by this device. A missing key counts as version 0.
const QString kCompanyVersion = QStringLiteral("sync_v4_company_version");

// The state holder against the loopback cloud, signed in as the owner of one company.
class CompanySyncTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        // Runs first, since the deletes below need the base fixture's database.
        LegacyDatabaseTest::SetUp();
        // A fatal failure here keeps the test body from running, so a double that did not start is
        // reported once with its own error text.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        // Emptied so that a row found here later must have been written by the sync.
        gateway.delete_(QStringLiteral("business_profile"));
        // Start from the repository's own default identity rather than the opener's blank row.
        gateway.delete_(QStringLiteral("settings"));
        // Called for its side effect; the returned settings are not needed.
        repo.getSettings();
        token = signUp("ayse@example.com", "Çınar Market", "1111111111");
        api->setJwtToken(token);
    }

    // Registers an owner with a company, logs in and returns the access token. It does not install
    // the token, so a later call can create a second company while `api` stays signed in as the
    // first owner.
    QString signUp(const char *email, const char *company, const char *taxNumber)
    {
        const Json body = test::ownerRegistration(email, "Gizli-Parola-1", company, taxNumber);
        awaitTask(api->post(QStringLiteral("/auth/register"), body));
        Json login = Json::object();
        login["email"] = email;
        login["password"] = "Gizli-Parola-1";
        const Json session = awaitTask(api->post(QStringLiteral("/auth/login"), login)).json();
        return session["access_token"].get<QString>();
    }

    // Sends a real GET on each call, which the double records too. Tests therefore read
    // companyCalls() before they call this.
    Json company() { return awaitTask(api->get(QStringLiteral("/company"))).json(); }

    void patchCompany(Json body)
    {
        // The update must name the version it is based on, so the current one is read just before
        // sending. `body` is a copy, which leaves the caller's object unchanged.
        body["expected_version"] = company()["version"];
        awaitTask(api->send(QStringLiteral("PATCH"), QStringLiteral("/company"), body));
    }

    // The company calls the double received, as "METHOD".
    QStringList companyCalls()
    {
        // The double records full paths, so the prefix that `api` carries in its base URL is
        // spelled out here.
        Json query = Json::object();
        query["path"] = "/api/v1/company";
        const Json answer
                = awaitTask(control->post(QStringLiteral("/__control/received"), query)).json();
        QStringList methods;
        for (const Json &r : answer["requests"])
            methods << r["method"].get<QString>();
        return methods;
    }

    // Forgets the recorded calls but keeps accounts and company data: tests go on using the same
    // token and record afterwards.
    void resetCalls()
    {
        awaitTask(control->post(QStringLiteral("/__control/reset"), Json::object()));
    }

    // The next company call of `method` answers `status` with `body` (JSON, or raw text for a
    // string).
    void script(const char *method, int status, Json body)
    {
        // Answers scripted for the same method are used in the order they were queued, one per
        // call.
        Json args = Json::object();
        args["path"] = "/api/v1/company";
        args["method"] = method;
        args["status"] = status;
        args["body"] = std::move(body);
        awaitTask(control->post(QStringLiteral("/__control/script"), args));
    }

    // Creates the holder; waits for the console line `until` when one is given.
    std::shared_ptr<SettingsNotifier> start(const QString &until = {})
    {
        // The new container is built before the assignment destroys the old one. Tests that
        // restart call box.reset() first, so that two holders never run side by side.
        box = std::make_unique<Container>(std::vector { ownDatabase(), apiClientProvider.overrideWithValue(api) });
        auto n = box->read(settingsNotifierProvider);
        if (!until.isEmpty()) {
            // Not fatal: on a timeout the test is marked failed, but the holder is still returned.
            EXPECT_TRUE(test::waitUntil([&] { return !CapturedLog::startingWith(until).isEmpty(); },
                                        5000))
                    << until.toStdString();
        }
        return n;
    }

    // Reads through the fixture's own repository, so it shows what was persisted and not what the
    // holder has in memory.
    Settings stored() { return repo.getSettings(); }

    // Declared first because both clients take their address from it. Members are destroyed in
    // reverse order, so the double also outlives the container in `box`.
    test::CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    SqliteSettingsRepository repo { std::make_shared<DbGatewayImpl>(database) };
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    // start() passes no preferences to the container; this object is what makes the holder's
    // writes appear in `prefs`.
    ScopedPreferences scopedPrefs { prefs };
    std::unique_ptr<Container> box;
    QString token;
    CapturedLog log;
};

TEST_F(CompanySyncTest, FirstStartAdoptsTheCloudIdentityAndVersion)
{
    // The padded phone checks trimming, and the empty email checks that an empty cloud value does
    // not overwrite the local one.
    patchCompany(*json::parse(R"({"phone":"  05324445566  ","email":"","owner_name":"Ayşe D."})"));
    const qint64 version = company()["version"].get<qint64>();
    prefs->setBool(kCompanyDirty, false);
    auto n = start();
    // The settings are read right after this wait, so the test relies on the version being written
    // only once the merge is stored.
    ASSERT_TRUE(test::waitUntil([&] { return prefs->containsKey(kCompanyVersion); }, 5000));

    const Settings s = stored();
    EXPECT_EQ(s.businessName, QStringLiteral("Çınar Market"));
    EXPECT_EQ(s.businessPhone, QStringLiteral("05324445566"));
    EXPECT_EQ(s.ownerName, QStringLiteral("Ayşe D."));
    EXPECT_EQ(s.businessTaxId, QStringLiteral("1111111111"));
    EXPECT_EQ(s.businessEmail, QString()); // an empty cloud value keeps the local one
    EXPECT_EQ(prefs->getInt(kCompanyVersion), version);
    EXPECT_EQ(prefs->getBool(kCompanyDirty), false);
    EXPECT_EQ(n->state().value().businessPhone, s.businessPhone);
    const auto row = gateway.query(QStringLiteral("business_profile")).at(0);
    EXPECT_EQ(row["name"], "Çınar Market");
    EXPECT_EQ(row["version"], version);
}

TEST_F(CompanySyncTest, ACustomisedNameIsProtectedUntilTheCloudMovesOn)
{
    // The name is changed before any version is stored. With the default name still in place, as
    // in the test above, the first start would adopt the cloud identity.
    repo.updateSettings(stored().copyWith({ .businessName = QStringLiteral("Bizim Dükkan") }));
    const qint64 v = company()["version"].get<qint64>();

    // Stored version 0: nothing merged, the cloud version remembered.
    start();
    ASSERT_TRUE(test::waitUntil([&] { return prefs->getInt(kCompanyVersion) == v; }, 5000));
    EXPECT_EQ(stored().businessName, QStringLiteral("Bizim Dükkan"));
    EXPECT_EQ(stored().businessPhone, QStringLiteral("+90-555-xxx-xxxx"));

    // The cloud moves on with the default name: merged, but the customised name stays.
    patchCompany(*json::parse(R"({"name":"Korvane OS","city":"Ankara"})"));
    box.reset();
    start();
    // Waits on the city because it changes. The name already has its expected value, so waiting on
    // it would succeed before the merge had run.
    ASSERT_TRUE(test::waitUntil([&] { return stored().businessCity == QStringLiteral("Ankara"); },
                                5000));
    EXPECT_EQ(stored().businessName, QStringLiteral("Bizim Dükkan"));

    // A real cloud name replaces it once the cloud is newer again.
    patchCompany(*json::parse(R"({"name":"Çınar Bakkal"})"));
    box.reset();
    start();
    ASSERT_TRUE(test::waitUntil(
            [&] { return stored().businessName == QStringLiteral("Çınar Bakkal"); }, 5000));
}

TEST_F(CompanySyncTest, AnIdentitySavePushesAndATaxNumberConflictRetriesWithoutIt)
{
    start();
    // Lets the initial pull finish, so that its GET is not counted among the calls of the save.
    ASSERT_TRUE(test::waitUntil([&] { return prefs->containsKey(kCompanyVersion); }, 5000));
    auto n = box->read(settingsNotifierProvider);
    // Gives the second tax number to another company, which makes the cloud refuse it for the
    // first one.
    signUp("mehmet@example.com", "Başka Market", "2222222222");

    resetCalls();
    CapturedLog::lines().clear();
    awaitTask(n->updateSettings(
            n->state().value().copyWith({ .businessPhone = QStringLiteral("05550001122"),
                                          .businessTaxId = QStringLiteral("2222222222") })));
    // Read the version, send both changes and get a 409, read the fresh version, send again
    // without the tax number. The phone therefore arrives while the cloud keeps 1111111111.
    EXPECT_EQ(companyCalls(), QStringList({ "GET", "PATCH", "GET", "PATCH" }));
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("[SettingsNotifier] 409 conflict")).size(),
              1);
    const Json c = company();
    EXPECT_EQ(c["phone"], "05550001122");
    EXPECT_EQ(c["tax_number"], "1111111111");
    EXPECT_EQ(prefs->getBool(kCompanyDirty), false);
    EXPECT_EQ(prefs->getInt(kCompanyVersion), c["version"].get<qint64>());
    EXPECT_TRUE(prefs->getString(QStringLiteral("sync_v4_company_synced_at"))->endsWith('Z'));
}

// A company answer that is no JSON object carries no version: the push stops there instead of
// sending a guessed one, and the change stays marked for the next try.
TEST_F(CompanySyncTest, ACompanyAnswerThatIsNoObjectIsNoAnswer)
{
    start();
    ASSERT_TRUE(test::waitUntil([&] { return prefs->containsKey(kCompanyVersion); }, 5000));
    auto n = box->read(settingsNotifierProvider);
    const qint64 version = company()["version"].get<qint64>();

    const struct
    {
        const char *name;
        Json body;
        // Selects which GET gets the odd body: the one before the update, or the one that follows
        // a 409.
        bool afterConflict; // the answer is the fresh read after a refused update
        QStringList calls;
    } cases[] = {
        { "list", Json::array({ 1 }), false, { "GET" } },
        { "number", 7, false, { "GET" } },
        { "text", "\"Çınar Market\"", false, { "GET" } },
        { "list after a conflict", Json::array(), true, { "GET", "PATCH", "GET" } },
        { "number after a conflict", 7, true, { "GET", "PATCH", "GET" } },
    };
    int edit = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetCalls();
        if (c.afterConflict) {
            // Queued ahead of the odd body: a valid version lets the push reach its PATCH, and the
            // 409 then forces the second GET.
            Json current = Json::object();
            current["version"] = version;
            script("GET", 200, current);
            script("PATCH", 409, *json::parse(R"({"message":"VERSION_CONFLICT"})"));
        }
        script("GET", 200, c.body);
        // Cleared in each round, so a true flag afterwards comes from this save and not from the
        // previous case.
        prefs->setBool(kCompanyDirty, false);
        // Each round saves a new phone, so the identity really changes: the first gives
        // 05550000001, the second 05550000002.
        awaitTask(n->updateSettings(n->state().value().copyWith(
                { .businessPhone
                  = QStringLiteral("0555000%1").arg(++edit, 4, 10, QLatin1Char('0')) })));
        EXPECT_EQ(companyCalls(), c.calls);
        EXPECT_EQ(prefs->getBool(kCompanyDirty), true);
        EXPECT_EQ(prefs->getInt(kCompanyVersion), version);
    }
    EXPECT_EQ(company()["version"], version) << "the cloud record was never changed";
}

TEST_F(CompanySyncTest, OfflineKeepsTheDirtyFlagAndTheNextStartPushesInsteadOfPulling)
{
    // Loopback port 9 normally has no listener, so calls fail as network errors and not as HTTP
    // answers.
    auto offline = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
    offline->setJwtToken(token);
    box = std::make_unique<Container>(std::vector { ownDatabase(), apiClientProvider.overrideWithValue(offline) });
    auto n = box->read(settingsNotifierProvider);
    // No version will ever be stored offline, so the test waits for the holder to settle instead.
    ASSERT_TRUE(test::waitUntilSettled(*n));
    awaitTask(n->updateSettings(
                      n->state().value().copyWith({ .businessCity = QStringLiteral("İzmir") })),
              15000);
    EXPECT_EQ(prefs->getBool(kCompanyDirty), true);
    EXPECT_EQ(stored().businessCity, QStringLiteral("İzmir"));
    EXPECT_FALSE(CapturedLog::startingWith(
                         QStringLiteral("[SettingsNotifier] Remote company update network error"))
                         .isEmpty());

    // Only the container is replaced. The database and preferences stay, and they carry the unsent
    // city and its flag into the next start.
    box.reset();
    resetCalls();
    start(QStringLiteral("[SettingsNotifier] Successfully synced"));
    // The GET only fetches the version for the PATCH; a pull would have ended after the GET.
    EXPECT_EQ(companyCalls(), QStringList({ "GET", "PATCH" }));
    EXPECT_EQ(company()["city"], "İzmir");
    EXPECT_EQ(prefs->getBool(kCompanyDirty), false);
}

} // namespace
} // namespace korvane
