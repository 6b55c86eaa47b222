/*
 * Checks how ReleaseManagerService asks the cloud for an update and what it makes of the reply.
 * The loopback cloud either answers from a published release or replays a scripted reply, and it
 * records requests so that their query and headers can be compared. Good answers must arrive
 * complete in UpdateInfo, while failed, malformed or stale ones must turn into the plain "no
 * update" value and not an exception.
 */
#include "infrastructure/update/release_manager_service.h"
#include "release_fixture.h"
#include "support/captured_log.h"

#include <QUrlQuery>

namespace korvane::test {
namespace {

using ReleaseCheck = ReleaseFixture;

TEST_F(ReleaseCheck, asksWithTheInstallationsQueryAndOnlyTheBearerHeader)
{
    // Cut to exactly 1000 bytes so that the reported file size can be compared with a known
    // number.
    const QByteArray bytes = files.installer(0, 1000).left(1000);
    cloud.publish(QStringLiteral("1.4.0"), bytes,
                  Json { { "keys", "snake" }, { "notes", "Hızlı satış" }, { "force", true } });
    auto service = makeService();

    // The build suffix matters here: the plus sign in "1.3.9+12" must travel as %2B, because a
    // bare plus in a query is often read as a space.
    const UpdateInfo withCompany = awaitTask(service->checkForUpdates(
            QStringLiteral("comp-7"), QStringLiteral("1.3.9+12"), QStringLiteral("act-1"),
            QStringLiteral("tok-1")));
    EXPECT_TRUE(withCompany.hasUpdate);
    EXPECT_TRUE(withCompany.isForceUpdate);
    EXPECT_EQ(withCompany.latestVersion, "1.4.0");
    EXPECT_EQ(withCompany.releaseNotes, QStringLiteral("Hızlı satış"));
    EXPECT_EQ(withCompany.fileSizeBytes, 1000);

    // With no company and no token, the query parameter and the header must be left out entirely,
    // not sent empty.
    awaitTask(service->checkForUpdates(std::nullopt, QStringLiteral("1.3.9"),
                                       QStringLiteral("act-1"), std::nullopt));

    const Json requests = cloud.received(QStringLiteral("/api/v1/releases/check"));
    // Stops the test here if a request is missing, since the checks below index both entries.
    ASSERT_EQ(requests.size(), 2u);
    // Compared as one string, so the order of the parameters is fixed along with their values.
    EXPECT_EQ(requests[0]["query"].get<QString>(),
              "current_version=1.3.9%2B12&platform=windows&channel=stable"
              "&device_activation_id=act-1&company_id=comp-7");
    EXPECT_EQ(ReleaseCloud::headerOf(requests[0], "Authorization"), "Bearer tok-1");
    EXPECT_TRUE(ReleaseCloud::headerOf(requests[0], "x-app-version").isEmpty());
    EXPECT_TRUE(ReleaseCloud::headerOf(requests[0], "Idempotency-Key").isEmpty());
    EXPECT_EQ(requests[1]["query"].get<QString>(),
              "current_version=1.3.9&platform=windows&channel=stable&device_activation_id=act-1");
    EXPECT_TRUE(ReleaseCloud::headerOf(requests[1], "Authorization").isEmpty());
}

TEST_F(ReleaseCheck, everyFailureIsAnAnswerWithoutUpdate)
{
    struct Case
    {
        const char *name;
        // The reply to replay; the loop adds the path, which is the same for each case.
        Json script;
    };
    // The "wrong kind" case sends the text "true" where a boolean belongs, together with version
    // 9.0.0. A lenient reader would take that for a real offer over 1.0.0, so the type itself must
    // be refused.
    const Case cases[] = {
        { "status 500", Json { { "status", 500 } } },
        { "not an object", Json { { "status", 200 }, { "body", Json::array() } } },
        { "malformed", Json { { "status", 200 }, { "fault", "malformed" } } },
        { "wrong kind", Json { { "status", 200 },
                               { "body", Json { { "hasUpdate", "true" },
                                                { "latestVersion", "9.0.0" } } } } },
        { "dropped", Json { { "fault", "drop" } } },
        { "time-out", Json { { "fault", "stall" }, { "status", 200 } } },
    };
    // Set before makeService(), which copies the value into the options. It ends the stalled case
    // after 400 ms and not after the fixture's default of 10000.
    checkTimeoutMs = 400;
    auto service = makeService();
    for (const Case &c : cases) {
        Json script = c.script;
        script["path"] = "/api/v1/releases/check";
        // Each pass scripts one reply and makes one check, so replies and cases stay in step.
        cloud.call("script", script);
        const UpdateInfo info = awaitTask(service->checkForUpdates(
                std::nullopt, QStringLiteral("1.0.0"), QStringLiteral("act"), std::nullopt));
        // The whole value is compared, so no part of a bad reply may slip into the result, and the
        // latest version stays the one passed in.
        EXPECT_EQ(info, UpdateInfo::noUpdate(QStringLiteral("1.0.0"))) << c.name;
    }
}

TEST_F(ReleaseCheck, anOfferThatIsNotNewerIsBlocked)
{
    // Has to exist before the checks run in order to catch the line they log.
    CapturedLog log;
    // Two offers that claim an update: the first names the running version 1.0.0 itself, the
    // second an empty version and the other spelling of the keys.
    cloud.call("script", Json { { "path", "/api/v1/releases/check" },
                                { "status", 200 },
                                { "body", Json { { "has_update", true },
                                                 { "latest_version", "1.0.0" },
                                                 { "download_url", "/file/1" } } } });
    cloud.call("script", Json { { "path", "/api/v1/releases/check" },
                                { "status", 200 },
                                { "body", Json { { "hasUpdate", true },
                                                 { "latestVersion", "" } } } });
    auto service = makeService();
    // One check for each scripted reply.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(awaitTask(service->checkForUpdates(std::nullopt, QStringLiteral("1.0.0"),
                                                     QStringLiteral("act"), std::nullopt)),
                  UpdateInfo::noUpdate(QStringLiteral("1.0.0")));
    // Exactly one line is expected: the offer of 1.0.0 is logged with this text, while the empty
    // version is turned down without it.
    EXPECT_EQ(CapturedLog::startingWith(
                      QStringLiteral("[ReleaseManager] 🛡️ Downgrade/Stale update blocked: "
                                     "server offered 1.0.0 which is not newer than current 1.0.0"))
                      .size(),
              1);

    // The cloud itself offers nothing older than what runs.
    cloud.publish(QStringLiteral("0.9.0"), QByteArray("old"));
    // No script is set for this check, so the answer comes from the published 0.9.0, which is
    // older than 1.0.0.
    EXPECT_FALSE(awaitTask(service->checkForUpdates(std::nullopt, QStringLiteral("1.0.0"),
                                                    QStringLiteral("act"), std::nullopt))
                         .hasUpdate);
}

} // namespace
} // namespace korvane::test
