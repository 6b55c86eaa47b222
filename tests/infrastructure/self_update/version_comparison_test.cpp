/*
 * Pins down the small decisions an update rests on: which version is older, how the server's
 * answer is read, which release keys are accepted, and how the services are put together. Most
 * checks are tables of input and expected result, run without a server. The last two tests follow
 * shared state instead: the version that is looked up once and then remembered, and the container
 * that hands out the same service on each read.
 */
#include "config/app_info.h"
#include "config/environment_config.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/update/update_info.h"
#include "infrastructure/update/version_checker.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "providers/app/update_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include "platform/shell/recording_system_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Parts are compared as numbers, so 1.10.0 is above 1.9.9, and missing parts or builds count as 0,
// so 1.2 equals 1.2.0 and 1.2.3 is older than 1.2.3+1. Blanks around the text and a leading v or V
// are ignored. A part that is not a number does not count by its digits: 1.2.3-beta comes out
// older than 1.2.1. An empty or unreadable candidate is not newer than 1.0.0.
TEST(VersionComparison, ordersDottedNumbersThenBuilds)
{
    struct Case
    {
        const char *current;
        const char *candidate;
        bool older;
    };
    const Case cases[] = {
        { "1.2", "1.2.0", false },           { "1.2.0", "1.2", false },
        { "v1.2.3", "1.2.4", true },         { "1.10.0", "1.9.9", false },
        { "1.9.9", "1.10.0", true },         { "1.2.3+5", "1.2.3+6", true },
        { "1.2.3", "1.2.3+1", true },        { "1.2.3+7", "1.2.3", false },
        { "1.2.3-beta", "1.2.1", true },     { "1.2.3", "1.2.3.4", true },
        { "1.2.3.4", "1.2.3", false },       { " V2.0.0 ", "2.0.1", true },
        { "1.0.0", "", false },              { "", "0.0.1", true },
        { "1.0.0", "garbage", false },       { "1.2.3+x", "1.2.3+1", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionChecker::isVersionOlder(QString::fromUtf8(c.current),
                                                 QString::fromUtf8(c.candidate)),
                  c.older)
                << c.current << " vs " << c.candidate;
}

TEST(UpdateInfoParsing, readsEitherKeyStyleAndSizeForms)
{
    const UpdateInfo camel = UpdateInfo::fromJson(*json::parse(R"({
        "hasUpdate": true, "isForceUpdate": true, "latestVersion": "2.0.0",
        "downloadUrl": "/file/1", "sha256Hash": "ab", "signature": "c2ln",
        "fileSizeBytes": 1048576, "releaseNotes": "Yeni", "channel": "stable"})"));
    EXPECT_TRUE(camel.hasUpdate);
    EXPECT_TRUE(camel.isForceUpdate);
    EXPECT_EQ(camel.latestVersion, "2.0.0");
    EXPECT_EQ(camel.downloadUrl, QStringLiteral("/file/1"));
    EXPECT_EQ(camel.sha256Hash, QStringLiteral("ab"));
    EXPECT_EQ(camel.signature, QStringLiteral("c2ln"));
    EXPECT_EQ(camel.fileSizeBytes, 1048576);
    EXPECT_EQ(camel.releaseNotes, QStringLiteral("Yeni"));

    // snake_case, and the second key read when the first is null.
    const UpdateInfo snake = UpdateInfo::fromJson(*json::parse(R"({
        "hasUpdate": null, "has_update": false, "is_force_update": true,
        "latest_version": "2.0.1", "download_url": "x", "sha256_hash": "cd",
        "file_size_bytes": "2048", "release_notes": "n"})"));
    // The answer carries a download address as well, yet an explicit false wins over what the
    // address would suggest.
    EXPECT_FALSE(snake.hasUpdate);
    EXPECT_TRUE(snake.isForceUpdate);
    EXPECT_EQ(snake.latestVersion, "2.0.1");
    EXPECT_EQ(snake.sha256Hash, QStringLiteral("cd"));
    EXPECT_EQ(snake.fileSizeBytes, 2048);

    struct SizeCase
    {
        const char *json;
        std::optional<qint64> size;
    };
    // Fractions are cut toward zero, so -3.7 gives -3 and not -4. Text must be a number as a
    // whole: "12MB" gives no size, not 12. Unlike the fields in the next test, a size of the wrong
    // kind is left out without spoiling the answer.
    const SizeCase sizes[] = {
        { R"({"fileSizeBytes": 12.9})", 12 },      { R"({"fileSizeBytes": -3.7})", -3 },
        { R"({"fileSizeBytes": "12MB"})", std::nullopt },
        { R"({"fileSizeBytes": "1048576"})", 1048576 },
        { R"({"fileSizeBytes": true})", std::nullopt },
        { R"({})", std::nullopt },
    };
    for (const SizeCase &c : sizes)
        EXPECT_EQ(UpdateInfo::fromJson(*json::parse(c.json)).fileSizeBytes, c.size) << c.json;

    // Without a has-update key an address counts as an update, an empty one does not.
    EXPECT_TRUE(UpdateInfo::fromJson(*json::parse(R"({"download_url": "/f"})")).hasUpdate);
    EXPECT_FALSE(UpdateInfo::fromJson(*json::parse(R"({"download_url": ""})")).hasUpdate);
}

TEST(UpdateInfoParsing, aValueOfTheWrongKindSpoilsTheWholeAnswer)
{
    // Nothing is converted: the text "true" and the number 1 are not booleans, and 2 is not a
    // version text. The last entry is valid JSON but not an object, so it is refused as well.
    const char *wrong[] = {
        R"({"isForceUpdate": "true"})", R"({"latestVersion": 2})",
        R"({"has_update": 1})",         R"({"signature": ["a"]})",
        R"({"minRequiredVersion": 1})", R"({"channel": false})",
        R"({"download_url": {}})",      R"([])",
    };
    for (const char *text : wrong)
        EXPECT_THROW(UpdateInfo::fromJson(*json::parse(text)), UpdateInfoError) << text;
}

TEST(TrustedReleaseKeys, comeFromTheBuildAndOutsideProductionFromTheEnvironment)
{
    // Entries are trimmed, empty ones dropped and repeated ones kept once, in the order they first
    // appear.
    EXPECT_EQ(EnvironmentConfig::parseReleaseKeys(QStringLiteral(" 11 ,,22, 11,33 ,")),
              QStringList({ "11", "22", "33" }));
    // This build names none.
    EXPECT_TRUE(EnvironmentConfig::builtInReleaseKeys().isEmpty());

    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVANE_RELEASE_KEYS"), QStringLiteral("123, 456"));
    env.insert(QStringLiteral("KORVANE_ENVIRONMENT"), QStringLiteral("prod"));
    // The same two keys are set for both environments. In prod they are ignored, which leaves the
    // empty built-in list; switching to dev is enough to let them in.
    EXPECT_TRUE(EnvironmentConfig::fromEnvironment(env).trustedReleaseKeys.isEmpty());
    env.insert(QStringLiteral("KORVANE_ENVIRONMENT"), QStringLiteral("dev"));
    EXPECT_EQ(EnvironmentConfig::fromEnvironment(env).trustedReleaseKeys,
              QStringList({ "123", "456" }));
}

TEST(VersionCheckerLookup, remembersTheVersionAndHandsItToTheApiClient)
{
    ApiClient client(QStringLiteral("http://127.0.0.1:9/api/v1"), ApiClientOptions { QString() });
    const QString version = test::awaitTask(VersionChecker::getAppVersion(&client));
    // The build number is added only when it is above 0, so a program without one reports the bare
    // version and no "+0".
    const QString expected = AppInfo::buildNumber() > 0
            ? AppInfo::version() + QLatin1Char('+') + QString::number(AppInfo::buildNumber())
            : AppInfo::version();
    EXPECT_EQ(version, expected);
    // Reads the remembered value, so it has to come after the awaited lookup above. The same
    // lookup also sets the version on the client passed to it.
    EXPECT_EQ(VersionChecker::currentVersion(), expected);
    EXPECT_EQ(client.appVersion(), expected);
}

TEST(UpdateProviders, makeOneServiceAndOneRollbackManagerOverTheProgramsFolders)
{
    auto shell = std::make_shared<RecordingSystemShell>();
    auto exit = std::make_shared<RecordingAppExit>();
    // Both providers are overridden before the first read, so the service is built with the
    // recorder and not with the real shell.
    Container container({ updateSystemShellProvider.overrideWithValue(shell),
                          appExitProvider.overrideWithValue(exit) });
    const auto service = container.read(releaseManagerServiceProvider);
    // Pointers are compared: a second read must give the same object, not an equal new one.
    EXPECT_EQ(service, container.read(releaseManagerServiceProvider));
    EXPECT_EQ(service->options().temporaryFolder, AppPaths::temporary());
    EXPECT_EQ(service->options().shell, shell);
    EXPECT_EQ(service->options().runningExecutable, QCoreApplication::applicationFilePath());
    const auto rollback = container.read(rollbackManagerProvider);
    EXPECT_EQ(rollback->backupFolder(),
              QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("update_backups")));
}

} // namespace
} // namespace korvane
