/*
 * Checks how the settings notifier saves changes, which of them it passes on towards the cloud,
 * how it counts SMS messages and how it encodes a logo. Each test reads the notifier from a
 * container over the fixture's database and waits until its first load has settled. The effects of
 * a save are then looked up in the preferences, the database and the captured log. The API client
 * has no session, so an attempted push ends in a log line.
 */
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/cloud_double_process.h"
#include "support/settled_holder.h"

#include <QFile>

namespace korvane {
namespace {

using test::awaitTask;
using test::CapturedLog;

const QString kDirty = QStringLiteral("sync_v4_company_dirty");
const QString kVersion = QStringLiteral("sync_v4_company_version");

class SettingsNotifierTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        // Empties the table, so that a later count of one row proves that the save wrote it.
        gateway.delete_(QStringLiteral("business_profile"));
        // A new database holds no settings row yet; the notifier's first read would add it.
        SqliteSettingsRepository(std::make_shared<DbGatewayImpl>(database))
                .getSettings();
    }

    // A container whose API client is `api` (by default one without a session).
    std::unique_ptr<Container> container(std::shared_ptr<ApiClient> api = {})
    {
        // The default client points at a loopback address and has no session, so a push stops at
        // the session check.
        if (!api)
            api = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
        m_api = api;
        return std::make_unique<Container>(
                std::vector { ownDatabase(), apiClientProvider.overrideWithValue(api) });
    }

    // The first load runs asynchronously, so the state is awaited before a test uses it. Settled
    // covers the error state too, which the unreadable-row test relies on.
    std::shared_ptr<SettingsNotifier> notifier(Container &c)
    {
        auto n = c.read(settingsNotifierProvider);
        EXPECT_TRUE(test::waitUntilSettled(*n));
        return n;
    }

    const Settings &current(const SettingsNotifier &n) { return n.state().value(); }

    // Must come before scopedPrefs, which is initialized from it.
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    std::shared_ptr<ApiClient> m_api;
    CapturedLog log;
};

TEST_F(SettingsNotifierTest, OnlyIdentityChangesMarkMirrorAndPush)
{
    struct Case
    {
        const char *what;
        Settings::Changes change;
        bool identity;
    };
    // The last column says whether the field belongs to the business identity. Receipt footer and
    // printer port concern this installation and must leave no trace outside the settings.
    const Case cases[] = {
        { "footer", { .receiptFooterText = QStringLiteral("Yine bekleriz") }, false },
        { "printer port", { .printerPort = 9101 }, false },
        { "phone", { .businessPhone = QStringLiteral("05321112233") }, true },
        { "tax id", { .businessTaxId = QStringLiteral("1234567890") }, true },
        { "currency", { .currency = QStringLiteral("$") }, true },
    };
    for (const Case &c : cases) {
        // Each case starts with no dirty mark and no mirrored row, so a result cannot be left over
        // from the case before. The settings row itself stays, so earlier changes add up.
        prefs->clear();
        gateway.delete_(QStringLiteral("business_profile"));
        auto box = container();
        auto n = notifier(*box);
        // Cleared after the notifier has loaded, so the lines counted below come from the save
        // alone.
        CapturedLog::lines().clear();
        const Settings next = current(*n).copyWith(c.change);
        awaitTask(n->updateSettings(next));

        // For a local change the key must be absent, not stored as false.
        EXPECT_EQ(prefs->getBool(kDirty), c.identity ? std::optional(true) : std::nullopt)
                << c.what;
        EXPECT_EQ(count(QStringLiteral("business_profile")), c.identity ? 1 : 0) << c.what;
        // The log line stands in for the push: it appears once when a push was tried and not at
        // all when none was due.
        EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("[SettingsNotifier] No active session"))
                          .size(),
                  c.identity ? 1 : 0)
                << c.what;
        // A push that finds no session must not spoil the save, so the holder still ends with
        // data.
        ASSERT_EQ(n->state().status(), AsyncValue<Settings>::Status::Data) << c.what;
        EXPECT_EQ(box->read(settingsProvider)->toMap().dump(), current(*n).toMap().dump())
                << c.what;
        EXPECT_TRUE(current(*n).updatedAt.has_value()) << c.what;
    }
    // The row left by the last case, the currency change. It also carries tax_included, which no
    // case touched, so the mirror writes more than the changed field.
    const auto row = gateway.query(QStringLiteral("business_profile")).at(0);
    EXPECT_EQ(row["id"], 1);
    EXPECT_EQ(row["currency"], "$");
    EXPECT_EQ(row["tax_included"], 1);
}

TEST_F(SettingsNotifierTest, SmsCounterCountsWithinAMonthAndRestartsInANewOne)
{
    auto box = container();
    auto n = notifier(*box);
    const int month = Clock::instance().now().date().month();
    // Picks a month that is certainly not the current one: March (3) gives 4 and December (12)
    // wraps to 1. The stored 7 must therefore be dropped, and the first message counts as 1 and
    // not 8.
    awaitTask(n->updateSettings(
            current(*n).copyWith({ .smsSentThisMonth = 7, .smsLimitResetMonth = month % 12 + 1 })));
    awaitTask(n->incrementSmsCounter());
    EXPECT_EQ(current(*n).smsSentThisMonth, 1);
    EXPECT_EQ(current(*n).smsLimitResetMonth, month);
    awaitTask(n->incrementSmsCounter());
    EXPECT_EQ(current(*n).smsSentThisMonth, 2);

    // While a save runs the holder is loading; the count still lands.
    n->setState(AsyncValue<Settings>::loading());
    awaitTask(n->incrementSmsCounter());
    // The holder had no value to count from, so the 3 continues from the 2 that was saved before,
    // and both providers show it.
    EXPECT_EQ(box->read(settingsProvider)->smsSentThisMonth, 3);
    EXPECT_EQ(current(*n).smsSentThisMonth, 3);
}

TEST_F(SettingsNotifierTest, AnUnreadableRowPutsTheHolderInError)
{
    // The text "dün" is not a date, so reading the row fails. Exactly one row must change, the one
    // SetUp had created.
    ASSERT_EQ(gateway.rawUpdate(QStringLiteral("UPDATE settings SET created_at = 'dün'")), 1);
    auto box = container();
    auto n = notifier(*box);
    EXPECT_EQ(n->state().status(), AsyncValue<Settings>::Status::Error);
    // Without readable settings the counter reports the failure to its caller instead of starting
    // again from defaults.
    EXPECT_ANY_THROW(awaitTask(n->incrementSmsCounter()));
}

TEST(PortableLogoTest, EncodesLocalFilesAndPassesAddresses)
{
    test::TempDir dir;
    // The upper-case extension must still give image/png. The type comes from the name, as the
    // content "abc" is no image.
    const QString png = dir.path() + QStringLiteral("/LOGO.PNG");
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    const QString empty = dir.path() + QStringLiteral("/empty.webp");
    QFile(empty).open(QIODevice::WriteOnly);

    // The three bytes of "abc" become the four characters "YWJj", with no padding.
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(png),
              QStringLiteral("data:image/png;base64,YWJj"));
    // A web address is passed on as it is, apart from the surrounding blanks.
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(QStringLiteral(" https://x/y.png ")),
              QStringLiteral("https://x/y.png"));
    // A missing file, an empty file, a blank path and no path at all each give no logo rather than
    // an exception.
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(dir.path() + QStringLiteral("/missing.png")),
              std::nullopt);
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(empty), std::nullopt);
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(SettingsNotifier::encodePortableLogo(std::nullopt), std::nullopt);
}

} // namespace
} // namespace korvane
