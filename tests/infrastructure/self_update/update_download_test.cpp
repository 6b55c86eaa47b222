/*
 * Runs ReleaseManagerService downloads against a local release server and checks what is
 * requested, what is reported and what ends up on disk. A test usually publishes a signed release,
 * prepares the installer path or its ".tmp" neighbour, and then downloads through one helper that
 * collects progress and any exception. The bytes on disk decide the path taken: a finished file
 * with the right digest is reused, a shorter partial one is resumed, and otherwise the whole file
 * is fetched. The server's record of requests then shows which path it was.
 */
#include "infrastructure/update/release_manager_service.h"
#include "release_fixture.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>

namespace korvane::test {
namespace {

using UpdateDownload = ReleaseFixture;

// Outcome of one download: the progress reports in the order they came, and the exception that
// ended it, or null when it succeeded.
struct DownloadRun
{
    std::vector<DownloadProgress> reports;
    std::exception_ptr failure;
};

// Waits for the download and stores an exception instead of letting it through, so a test can look
// at the reports of a failed run too. The progress callback writes into the local run object,
// which is why the task is awaited before returning. The also hook runs after the report is
// stored, and a test can use it to act in the middle of the body.
DownloadRun runDownload(ReleaseManagerService &service,
                        const UpdateInfo &info,
                        std::shared_ptr<DownloadCancellationToken> token = nullptr,
                        std::optional<QString> accessToken = std::nullopt,
                        std::function<void(const DownloadProgress &)> also = {})
{
    DownloadRun run;
    try {
        awaitTask(service.downloadUpdate(token, QStringLiteral("act-1"), accessToken, info,
                                         [&](const DownloadProgress &p) {
                                             run.reports.push_back(p);
                                             if (also)
                                                 also(p);
                                             return true;
                                         }),
                  20000);
    } catch (...) {
        run.failure = std::current_exception();
    }
    return run;
}

// Gives an empty string when there was no failure. Only exceptions derived from std::exception are
// turned into text; another kind would pass through to the caller.
QString failureText(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST_F(UpdateDownload, resumesFromThePartialFileOnlyWhenTheSizeIsKnownAndNotReached)
{
    // Cut to 900 because the cases and the checks below count with that exact size.
    const QByteArray bytes = files.installer(0, 900).left(900);
    struct Case
    {
        const char *name;
        qsizetype partialSize;
        bool announce;
        const char *expectedRange;
        const char *serverAnswer; // "range" honours it
        // Bytes that were already there when the first new one arrives: 400 for a resumed
        // download, 0 for one that starts over.
        qint64 firstReportedFrom;
    };
    // Only 400 of a known 900 leads to a range request. With no announced size the service cannot
    // tell whether the partial file is short, and at 900 of 900 no bytes are left to ask for, so
    // both start from the beginning.
    const Case cases[] = {
        { "partial 400 of 900", 400, true, "bytes=400-", "range", 400 },
        { "no announced size", 400, false, "", "whole", 0 },
        { "partial as large as the size", 900, true, "", "whole", 0 },
        { "no partial", 0, true, "", "whole", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one request for file 1, so the server's record has to start
        // over.
        cloud.call("reset");
        UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes,
                                        Json { { "announce_size", c.announce } });
        ASSERT_TRUE(info.hasUpdate);
        auto service = makeService();
        const QString installer = service->installerPath(info.latestVersion);
        // The case before left a finished installer with the same bytes here, and it would be
        // taken from the cache without a request.
        QFile::remove(installer);
        QFile::remove(installer + ".tmp");
        if (c.partialSize > 0)
            writeFile(installer + ".tmp", bytes.left(c.partialSize));

        const DownloadRun run = runDownload(*service, info);
        ASSERT_FALSE(run.failure) << failureText(run.failure);
        const Json requests = cloud.received(QStringLiteral("/api/v1/releases/file/1"));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(ReleaseCloud::headerOf(requests[0], "Range"), QLatin1String(c.expectedRange));
        ASSERT_FALSE(run.reports.empty());
        // A resumed download goes on counting from the bytes it has: after 400 the first report
        // must be above 400, and it can add at most the 500 that are left.
        EXPECT_GT(run.reports.front().receivedBytes, c.firstReportedFrom);
        EXPECT_LE(run.reports.front().receivedBytes - c.firstReportedFrom,
                  bytes.size() - c.firstReportedFrom);
        EXPECT_EQ(run.reports.back().receivedBytes, 900);
        // 900 of 900 gives 1.0; without an announced total there is nothing to divide by, and the
        // fraction stays at 0.0.
        EXPECT_DOUBLE_EQ(run.reports.back().fraction, c.announce ? 1.0 : 0.0);
        EXPECT_EQ(readFile(installer), bytes);
        EXPECT_FALSE(QFileInfo::exists(installer + ".tmp"));
    }
}

TEST_F(UpdateDownload, aWholeAnswerReplacesAStalePartialFile)
{
    const QByteArray bytes = files.installer(0, 900).left(900);
    UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes);
    auto service = makeService();
    const QString installer = service->installerPath(info.latestVersion);
    // The partial file is shorter than the 900 announced, so the service has reason to ask for a
    // range. Its bytes are all wrong, which shows up if any of them survive.
    writeFile(installer + ".tmp", QByteArray(400, 'x'));
    // A server that ignores the range sends the whole file again.
    cloud.call("script", Json { { "path", "/api/v1/releases/file/1" },
                                { "status", 200 },
                                { "body", QString::fromLatin1(bytes) } });
    const DownloadRun run = runDownload(*service, info);
    ASSERT_FALSE(run.failure) << failureText(run.failure);
    // Appending the whole answer to the old bytes would count up to 400 + 900 = 1300.
    EXPECT_LE(run.reports.back().receivedBytes, 900);
    EXPECT_EQ(readFile(installer), bytes);
}

TEST_F(UpdateDownload, aCachedInstallerWithTheReleasesDigestIsNotFetchedAgain)
{
    const QByteArray bytes = files.installer(0, 2000);
    UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes);
    auto service = makeService();
    writeFile(service->installerPath(info.latestVersion), bytes);

    const DownloadRun run = runDownload(*service, info);
    ASSERT_FALSE(run.failure);
    // A cache hit still reports once, already complete, so a caller that follows the progress sees
    // it end.
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(run.reports[0].fraction, 1.0);
    EXPECT_EQ(run.reports[0].receivedBytes, bytes.size());
    EXPECT_TRUE(cloud.received(QStringLiteral("/api/v1/releases/file/1")).empty());

    // A cached file of other bytes is replaced by the download.
    writeFile(service->installerPath(info.latestVersion), "tampered");
    ASSERT_FALSE(runDownload(*service, info).failure);
    EXPECT_EQ(readFile(service->installerPath(info.latestVersion)), bytes);
}

TEST_F(UpdateDownload, failuresEndTheDownloadWithTheirMessage)
{
    const QByteArray bytes = files.installer(0, 900);
    UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes);
    auto service = makeService();

    UpdateInfo missing = info;
    // A relative address is resolved against the API, so this reaches the server and is answered
    // with 404.
    missing.downloadUrl = QStringLiteral("/file/99");
    EXPECT_EQ(failureText(runDownload(*service, missing).failure),
              "[ReleaseManager] Download failed: 404");

    // Production takes nothing but https, and asks nobody.
    EnvironmentConfig production = config();
    production.environment = AppEnvironment::prod;
    auto strict = makeService(production);
    const DownloadRun refused = runDownload(*strict, info);
    // Only the start is compared, as the port of the local server follows it.
    EXPECT_TRUE(failureText(refused.failure)
                        .startsWith("Güvensiz OTA indirme URL reddedildi: Üretim ortamında HTTPS "
                                    "zorunludur: http://127.0.0.1:"));
    // The 404 case above asked for file 99, so a count of zero here shows that the refusal came
    // before any request.
    EXPECT_EQ(cloud.received(QStringLiteral("/api/v1/releases/file/1")).size(), 0u);

    UpdateInfo noAddress = info;
    noAddress.downloadUrl.reset();
    EXPECT_TRUE(runDownload(*service, noAddress).failure);
}

TEST_F(UpdateDownload, theBearerTokenGoesOnlyToTheApiHost)
{
    const QByteArray bytes = files.installer(0, 900);
    UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes);
    // The address is absolute, so it still leads to the local server when the API base below
    // points to another host.
    ASSERT_TRUE(info.downloadUrl->startsWith("http://127.0.0.1:"));

    auto sameHost = makeService();
    ASSERT_FALSE(runDownload(*sameHost, info, nullptr, QStringLiteral("tok-9")).failure);
    EnvironmentConfig elsewhere = config();
    elsewhere.apiBaseUrl = QStringLiteral("http://127.0.0.2:9/api/v1");
    auto otherHost = makeService(elsewhere);
    // The first download left the installer in place; with it there, the second service could
    // answer from the cache and send no request to look at.
    QFile::remove(otherHost->installerPath(info.latestVersion));
    ASSERT_FALSE(runDownload(*otherHost, info, nullptr, QStringLiteral("tok-9")).failure);

    const Json requests = cloud.received(QStringLiteral("/api/v1/releases/file/1"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ReleaseCloud::headerOf(requests[0], "Authorization"), "Bearer tok-9");
    EXPECT_TRUE(ReleaseCloud::headerOf(requests[1], "Authorization").isEmpty());
}

TEST_F(UpdateDownload, aCancelDuringTheBodyKeepsThePartialFileForTheNextAttempt)
{
    const QByteArray bytes = files.installer(0, 600 * 1024);
    UpdateInfo info = publishSigned(QStringLiteral("2.0.0"), bytes);
    auto service = makeService();
    // 200 * 1024 is 204800 of the 614400 bytes. The callback cancels at the same count, so the
    // cancel falls in the middle of the body.
    cloud.cutNextDownload(200 * 1024, "stall");
    auto token = std::make_shared<DownloadCancellationToken>();
    qint64 receivedAtCancel = 0;
    const DownloadRun cancelled
            = runDownload(*service, info, token, std::nullopt, [&](const DownloadProgress &p) {
                  // The check on the token keeps the count of the first report past the mark; a
                  // later one would otherwise overwrite it.
                  if (p.receivedBytes >= 200 * 1024 && !token->isCancelled()) {
                      receivedAtCancel = p.receivedBytes;
                      token->cancel();
                  }
              });
    ASSERT_TRUE(cancelled.failure);
    EXPECT_THROW(std::rethrow_exception(cancelled.failure), DownloadCancelledException);
    EXPECT_EQ(failureText(cancelled.failure),
              "Güncelleme indirmesi kullanıcı tarafından iptal edildi.");
    const QString partial = service->installerPath(info.latestVersion) + ".tmp";
    // What was reported and what was written must agree, because the next attempt takes its range
    // from the size of this file.
    EXPECT_EQ(QFileInfo(partial).size(), receivedAtCancel);
    EXPECT_FALSE(service->getDownloadedFile(info.latestVersion));

    // An already cancelled token asks nothing.
    EXPECT_THROW(std::rethrow_exception(runDownload(*service, info, token).failure),
                 DownloadCancelledException);

    // Runs without the cancelled token. The two requests counted below are the first attempt and
    // this one, which shows that the attempt in between sent none.
    const DownloadRun resumed = runDownload(*service, info);
    ASSERT_FALSE(resumed.failure) << failureText(resumed.failure);
    const Json requests = cloud.received(QStringLiteral("/api/v1/releases/file/1"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ReleaseCloud::headerOf(requests[1], "Range"),
              QStringLiteral("bytes=%1-").arg(receivedAtCancel));
    EXPECT_EQ(readFile(service->installerPath(info.latestVersion)), bytes);
}

TEST_F(UpdateDownload, addressesAndFileNames)
{
    auto service = makeService();
    UpdateInfo info;
    info.latestVersion = QStringLiteral("2.0.0");
    const QString base = cloud.process.baseUrl();
    const QString origin = cloud.process.origin();
    struct Case
    {
        QString given;
        std::optional<QString> identity;
        QString address;
    };
    // A short path goes under the API's releases address, a path that already starts with /api/v1
    // goes under the bare origin, and a full address on another host stays as it is, without the
    // activation id. Fully encoded output is compared so that the blank shows as %20.
    const Case cases[] = {
        { "/file/1", QStringLiteral("act 1"),
          base + "/releases/file/1?device_activation_id=act%201" },
        { "/file/1", std::nullopt, base + "/releases/file/1" },
        { "/api/v1/releases/file/1", QStringLiteral("a"),
          origin + "/api/v1/releases/file/1?device_activation_id=a" },
        { "https://cdn.example.com/k.exe", QStringLiteral("a"), "https://cdn.example.com/k.exe" },
    };
    for (const Case &c : cases) {
        info.downloadUrl = c.given;
        EXPECT_EQ(service->downloadAddress(info, c.identity).toString(QUrl::FullyEncoded),
                  c.address)
                << c.given;
    }
    EXPECT_EQ(ReleaseManagerService::installerFileName(QStringLiteral("2.0.0+7-rc")),
              "korvane-update-2.0.0+7-rc.exe");
    // The backslash, the colon, the slash and the blank each become an underscore, so no path
    // separator from this version text reaches the file name. Dots, plus and minus signs are kept.
    EXPECT_EQ(ReleaseManagerService::installerFileName(QStringLiteral("..\\x:/y z")),
              "korvane-update-.._x__y_z.exe");
}

} // namespace
} // namespace korvane::test
