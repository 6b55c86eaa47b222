/*
 * Tests the cloud catalogue download at two levels: static helpers called directly with literal
 * input, and whole downloads over HTTP against a server process shared by the suite. The fixture
 * holds two clients to that process, one that posts control calls deciding what is served and how
 * it misbehaves, and a signed-in one handed to the service under test. A download test offers a
 * catalogue, sets a fault if it needs one, downloads, and then compares the file, the error text
 * and the recorded progress. The served file on disk and its copy in memory must hold the same
 * bytes, because sizes and contents are checked against the copy.
 */
#include "infrastructure/catalog_transfer/cloud_catalog_service.h"

#include "infrastructure/network/api_client.h"
#include "platform/crypto/digest.h"
#include "platform/errors/app_error.h"
#include "platform/errors/type_error.h"
#include "support/await_task.h"
#include "support/cloud_owner_sign_in.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace korvane::test {
namespace {

// 716800 bytes, shown as "700.0 KB" in the last count. It has to stay above the 100000-byte
// offsets of the cut and stall faults, so that those strike in the middle of the body.
constexpr qint64 kCatalogueBytes = 700 * 1024;

// The unit is picked from the exact byte count before rounding: 1048575 is one byte short of a
// megabyte, so it stays in KB and its 1023.999 rounds to "1024.0 KB". Below 1024 the count has no
// decimal.
TEST(CloudCatalogFormat, ByteCounts)
{
    const std::pair<qint64, const char *> cases[] = {
        { 0, "0 B" },           { 512, "512 B" },          { 1023, "1023 B" },
        { 1024, "1.0 KB" },     { 1536, "1.5 KB" },        { 1048575, "1024.0 KB" },
        { 1048576, "1.0 MB" },  { 314572800, "300.0 MB" },
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(CloudCatalogService::formatBytes(bytes), text) << bytes;
}

TEST(CloudCatalogFormat, MetadataAnswers)
{
    const char *unavailable = "Hazır katalog şu anda kullanılamıyor.";
    struct Case
    {
        const char *answer;
        const char *failure; // nullptr: read, "type": a TypeError
        qint64 size;
        std::optional<QString> sha256;
    };
    // Only a JSON true under "available" counts; the text "true", a missing key and an array
    // around the object all read as unavailable. A fractional size is cut (12.9 gives 12), null
    // reads as 0 or no digest, and a numeric digest becomes its text, "42". Text in a number field
    // is a TypeError, even when it holds digits such as "1234".
    const Case cases[] = {
        { R"({"available":true,"sizeBytes":1234,"productCount":15173,"sha256":"ab"})", nullptr, 1234, "ab" },
        { R"({"available":true,"sizeBytes":12.9})", nullptr, 12, std::nullopt },
        { R"({"available":true,"sizeBytes":null,"productCount":null,"sha256":null})", nullptr, 0, std::nullopt },
        { R"({"available":true,"sha256":42})", nullptr, 0, "42" },
        { R"({"available":false,"sizeBytes":1})", unavailable, 0, {} },
        { R"({"available":"true"})", unavailable, 0, {} },
        { R"({"sizeBytes":1})", unavailable, 0, {} },
        { R"([{"available":true}])", unavailable, 0, {} },
        { R"({"available":true,"sizeBytes":"1234"})", "type", 0, {} },
        { R"({"available":true,"productCount":"çok"})", "type", 0, {} },
    };
    for (const Case &c : cases) {
        const Json answer = *json::parse(QByteArray(c.answer));
        if (!c.failure) {
            const CloudCatalogMetadata metadata = CloudCatalogService::readMetadata(answer);
            EXPECT_EQ(metadata.sizeBytes, c.size) << c.answer;
            EXPECT_EQ(metadata.sha256, c.sha256) << c.answer;
        } else if (QByteArray(c.failure) == "type") {
            EXPECT_THROW(CloudCatalogService::readMetadata(answer), TypeError) << c.answer;
        } else {
            // Caught by hand instead of with EXPECT_THROW because the message itself is compared;
            // reaching ADD_FAILURE means the answer was accepted.
            try {
                CloudCatalogService::readMetadata(answer);
                ADD_FAILURE() << c.answer;
            } catch (const AppError &error) {
                EXPECT_EQ(error.message(), QString::fromUtf8(c.failure)) << c.answer;
            }
        }
    }
}

// Downloads against the loopback cloud, which streams the catalogue from a file and shapes the
// answer as each case asks.
class CloudCatalogDownloadTest : public ::testing::Test
{
protected:
    // The process and the owner account are made once and serve the whole suite. If the process
    // does not run, the ASSERT leaves before the sign-up and the token stays null, which the
    // delete in the teardown accepts.
    static void SetUpTestSuite()
    {
        cloud = new CloudDoubleProcess;
        ASSERT_TRUE(cloud->isRunning()) << cloud->errorString().toStdString();
        token = new QString(
                signUpOwner(*cloud, "katalog@example.com", "Gizli-Parola-1", "Katalog Market", "2222222222"));
    }
    static void TearDownTestSuite()
    {
        delete token;
        delete cloud;
        token = nullptr;
        cloud = nullptr;
    }

    void SetUp() override
    {
        // Control paths start at the root of the server, so this client gets the origin, while the
        // service's client gets the base URL along with the app version and the token.
        control = std::make_shared<ApiClient>(cloud->origin());
        client = std::make_shared<ApiClient>(cloud->baseUrl());
        client->setAppVersion(QStringLiteral("1.0.0"));
        client->setJwtToken(*token);
        call("reset", Json::object());
        catalogue.resize(kCatalogueBytes);
        // The contents differ on every run, so tests compare with this array or with a digest
        // computed from the file, not with a fixed value.
        for (qsizetype i = 0; i < catalogue.size(); ++i)
            catalogue[i] = char(QRandomGenerator::global()->bounded(256));
        source = served.filePath(QStringLiteral("hazir.zip"));
        // The local QFile closes when SetUp returns, which flushes the bytes before a test offers
        // the path to the server process.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(catalogue);
    }

    // Waits for the server's answer, so a test's next step does not overtake the setting it
    // depends on.
    Json call(const char *name, const Json &args)
    {
        return awaitTask(control->post(QStringLiteral("/__control/") + QString::fromLatin1(name), args),
                         30000)
                .json();
    }
    void offer(Json metadata = Json::object())
    {
        call("catalogs/ready", Json { { "file", source }, { "metadata", metadata } });
    }
    // The pattern repeats the name prefix that the first download test asserts. If the service's
    // prefix changed and this one did not, the checks for an empty list would pass without seeing
    // the files.
    QStringList leftovers() const
    {
        return QDir(downloads.path()).entryList({ QStringLiteral("korvane-hazir-katalog-*") }, QDir::Files);
    }
    // Builds a new service per call and clears the reports first, so they belong to the latest
    // download even when it throws. The outer wait of 120 s is longer than the default silence
    // limit of 60 s, which lets the service's own timeout speak first.
    CloudCatalogDownload download(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        CloudCatalogService service(client, { limit, downloads.path() });
        reports.clear();
        return awaitTask(service.download([this](double fraction, const QString &status) {
                             reports.append({ fraction, status });
                         }),
                         120000);
    }
    // The failure's message, checking no file is left behind.
    QString failure(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        try {
            download(limit);
        } catch (const AppError &error) {
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
            return error.message();
        }
        // Reached when nothing was thrown; the empty text returned then fails the caller's
        // comparison as well.
        ADD_FAILURE() << "the download succeeded";
        return {};
    }
    QStringList statuses() const
    {
        QStringList texts;
        for (const auto &report : reports)
            texts.append(report.second);
        return texts;
    }

    static inline CloudDoubleProcess *cloud = nullptr;
    static inline QString *token = nullptr;
    std::shared_ptr<ApiClient> control;
    std::shared_ptr<ApiClient> client;
    QTemporaryDir served;
    // googletest builds a new fixture object for each test, so this folder starts empty and holds
    // one test's files.
    QTemporaryDir downloads;
    QString source;
    QByteArray catalogue;
    QList<std::pair<double, QString>> reports;
};

TEST_F(CloudCatalogDownloadTest, AWholeVerifiedCatalogueLandsInANewFile)
{
    offer();
    const CloudCatalogDownload got = download();
    EXPECT_EQ(got.bytesReceived, kCatalogueBytes);
    EXPECT_TRUE(QFileInfo(got.filePath).fileName().startsWith("korvane-hazir-katalog-"));
    EXPECT_EQ(QFileInfo(got.filePath).absolutePath(), QDir(downloads.path()).absolutePath());
    QFile file(got.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == catalogue);
    file.close();

    // The three closing reports checked below, plus at least one count before them. How many
    // counts arrive depends on how the network splits the body, so the checks index from the end.
    ASSERT_GE(reports.size(), 4);
    EXPECT_EQ(reports[reports.size() - 3].second, "700.0 KB / 700.0 KB indirildi");
    EXPECT_EQ(reports[reports.size() - 2], std::pair(1.0, QStringLiteral("İndirilen katalog doğrulanıyor...")));
    EXPECT_EQ(reports.last(), std::pair(1.0, QStringLiteral("İndirme tamamlandı, katalog çözümleniyor...")));
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first) << "progress never goes back";

    CloudCatalogService::cleanup(got.filePath);
    EXPECT_FALSE(QFile::exists(got.filePath));
    CloudCatalogService::cleanup(got.filePath); // gone already: nothing to do
}

// What the server announces decides the checks: the Content-Length, else the metadata's size;
// a digest in any case matches, an empty one is no check.
TEST_F(CloudCatalogDownloadTest, LengthsAndDigests)
{
    const QString digest = crypto::toHex(*crypto::sha256File(source));
    const char *incomplete = "Katalog eksik indirildi. Lütfen yeniden deneyin.";
    struct Case
    {
        const char *name;
        Json metadata;
        Json shape; // null: as served
        const char *failure; // nullptr: succeeds
    };
    // With a Content-Length the metadata's 716900 is ignored and 716800 received bytes pass.
    // Without one the metadata size must match exactly: 716799 and 716801 are both refused as
    // incomplete.
    const Case cases[] = {
        { "no length anywhere", Json { { "sizeBytes", nullptr } }, Json { { "length", "none" } }, nullptr },
        { "content length beats the metadata", Json { { "sizeBytes", kCatalogueBytes + 100 } }, nullptr, nullptr },
        { "metadata size one byte short", Json { { "sizeBytes", kCatalogueBytes - 1 } },
          Json { { "length", "none" } }, incomplete },
        { "metadata size one byte long", Json { { "sizeBytes", kCatalogueBytes + 1 } },
          Json { { "length", "none" } }, incomplete },
        { "upper-case digest", Json { { "sha256", digest.toUpper() } }, nullptr, nullptr },
        { "empty digest", Json { { "sha256", "" } }, nullptr, nullptr },
        { "wrong digest", Json { { "sha256", QString(64, QLatin1Char('0')) } }, nullptr,
          "Katalog doğrulaması başarısız oldu. Lütfen yeniden deneyin." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset, so that a fault set for one case is not met by the next.
        call("reset", Json::object());
        offer(c.metadata);
        if (!c.shape.is_null())
            call("catalogs/fault", c.shape);
        if (c.failure) {
            EXPECT_EQ(failure(), QString::fromUtf8(c.failure));
            continue;
        }
        const CloudCatalogDownload got = download();
        EXPECT_EQ(got.bytesReceived, kCatalogueBytes);
        const bool verified = statuses().contains(QStringLiteral("İndirilen katalog doğrulanıyor..."));
        // A case that names no digest falls back to the real one here, so verification is expected
        // for it too; an explicit empty digest is the one value that skips the step.
        EXPECT_EQ(verified, c.metadata.value("sha256", digest) != "");
        // With no length known there is no total to divide by, so the fraction stays 0.0 until the
        // two closing reports, which are 1.0. The contains test comes first so that a missing key
        // is not read.
        if (c.metadata.contains("sizeBytes") && c.metadata["sizeBytes"].is_null()) {
            for (qsizetype i = 0; i + 2 < reports.size(); ++i)
                EXPECT_EQ(reports[i].first, 0.0) << reports[i].second.toStdString();
        }
        // Needed inside the loop: failure() expects an empty folder, so a file kept from a
        // successful case would fail a later one.
        CloudCatalogService::cleanup(got.filePath);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

// A line that breaks, a server that goes silent or refuses: a Turkish message and no file.
TEST_F(CloudCatalogDownloadTest, BrokenDownloadsLeaveNothingBehind)
{
    offer();
    call("catalogs/fault", Json { { "cut_after", 100000 } });
    // Only the opening word is fixed here, so the exact wording for a broken line may vary.
    EXPECT_TRUE(failure().startsWith(QStringLiteral("Katalog "))) << "cut mid-stream";

    call("catalogs/fault", Json { { "stall_after", 100000 } });
    // The message speaks in whole seconds, and a limit of 500 ms appears as 1, not 0.
    EXPECT_EQ(failure(std::chrono::milliseconds(500)),
              "Katalog indirilemedi: sunucu 1 saniyedir yanıt vermiyor. Lütfen yeniden deneyin.");
    EXPECT_FALSE(reports.isEmpty()) << "the part that came was reported";

    // The expected text carries the status code but not the "yok" from the answer's body.
    call("script", Json { { "path", "/api/v1/catalogs/ready/download" }, { "status", 404 },
                          { "body", Json { { "message", "yok" } } } });
    EXPECT_EQ(failure(), "Katalog indirilemedi (404).");

    // Sent without a file, unlike offer(), which leaves no catalogue to download.
    call("catalogs/ready", Json::object());
    EXPECT_EQ(failure(), "Hazır katalog şu anda kullanılamıyor.");
}

// Only silence ends a download, never its length: a slow drip that takes longer than the
// silence limit still finishes.
TEST_F(CloudCatalogDownloadTest, ASlowDripIsNoSilence)
{
    // 98304 bytes in pieces of 4096 make 24 pieces; at 100 ms apart they take about 2.4 s, longer
    // than the 1.5 s limit below, while each gap stays far under it. The copy in memory is cut
    // first and the file rewritten from it, so the two still agree.
    catalogue.truncate(96 * 1024);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(catalogue);
    file.close();
    offer();
    call("catalogs/fault", Json { { "drip_bytes", 4096 }, { "drip_interval_ms", 100 } });
    const CloudCatalogDownload got = download(std::chrono::milliseconds(1500));
    EXPECT_EQ(got.bytesReceived, catalogue.size());
    // Well below the 24 pieces sent, which leaves room for pieces that arrive joined together.
    EXPECT_GE(reports.size(), 10) << "a report per piece";
    CloudCatalogService::cleanup(got.filePath);
}

} // namespace
} // namespace korvane::test
