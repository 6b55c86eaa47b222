// The ready catalogue's download (streamed to a file, byte count and SHA-256 checked) against a
// bare streaming download of the same body to a file followed by one SHA-256 of it, from the
// loopback cloud in one run. The peak memory counter is how much the process's high-water mark
// rose during our downloads: the catalogue must reach the disk in pieces, never whole.

#include "infrastructure/catalog_transfer/cloud_catalog_service.h"
#include "infrastructure/network/api_client.h"
#include "platform/crypto/digest.h"
#include "platform/logging/process_memory.h"
#include "support/await_task.h"
#include "support/cloud_owner_sign_in.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroNetworkReply>

#include <cstdio>
#include <memory>

namespace {

using namespace korvane;

// Exactly 300 blocks of 1 MiB, so the writing loop ends on this size; a size that is not a
// multiple of the block would overshoot and fail the byte check below.
constexpr qint64 kCatalogueBytes = 300LL * 1024 * 1024;

struct CatalogueDownloadWorld
{
    // Declared before the cloud so that the folder, which holds the file being served, is removed
    // only after the cloud has gone.
    QTemporaryDir folder;
    test::CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> client;
    QString token;

    CatalogueDownloadWorld()
    {
        const QString source = folder.filePath(QStringLiteral("hazir.zip"));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run.
        QRandomGenerator random(7);
        for (qint64 written = 0; written < kCatalogueBytes; written += block.size()) {
            // fillRange counts 32-bit words, hence a quarter of the 1,048,576 bytes: 262,144.
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
        file.close();
        token = test::signUpOwner(cloud, "bench@example.com", "Gizli-Parola-1", "Bench Market", "4444444444");
        ApiClient control(cloud.origin());
        test::awaitTask(control.post(QStringLiteral("/__control/catalogs/ready"), Json { { "file", source } }),
                        120000);
        client = std::make_shared<ApiClient>(cloud.baseUrl());
        client->setAppVersion(QStringLiteral("1.0.0"));
        client->setJwtToken(token);
    }
};

CatalogueDownloadWorld &downloadWorld()
{
    static CatalogueDownloadWorld made;
    return made;
}

void BM_CatalogueDownload(benchmark::State &state)
{
    CatalogueDownloadWorld &w = downloadWorld();
    CloudCatalogService service(w.client, { std::chrono::seconds(60), w.folder.path() });
    // The high-water mark never falls, so the difference shows only growth beyond what the process
    // had already reached, not all that a download uses.
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        const CloudCatalogDownload got = test::awaitTask(service.download({}), 600000);
        if (got.bytesReceived != kCatalogueBytes)
            state.SkipWithError("the catalogue came short");
        CloudCatalogService::cleanup(got.filePath);
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1024.0 / 1024.0;
    state.SetBytesProcessed(state.iterations() * kCatalogueBytes);
}

// The arguments are taken by value because a coroutine may resume after the caller's own strings
// are gone.
QCoro::Task<> bareCatalogueDownload(QString url, QString token, QString path)
{
    auto manager = std::make_shared<QNetworkAccessManager>();
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Accept", "application/zip");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = manager->get(request);
    // Without a limit Qt would buffer as much of the body as the network delivers ahead of the
    // disk.
    reply->setReadBufferSize(1024 * 1024);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto device = qCoro(reply);
    // A finished reply can still hold unread bytes, so the end of the transfer alone must not end
    // the loop.
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        const QByteArray chunk = co_await device.read(256 * 1024);
        file.write(chunk);
    }
    file.close();
    reply->deleteLater();
}

void BM_CatalogueDownload_Baseline(benchmark::State &state)
{
    CatalogueDownloadWorld &w = downloadWorld();
    const QString path = w.folder.filePath(QStringLiteral("bare.zip"));
    const QString url = w.cloud.baseUrl() + QStringLiteral("/catalogs/ready/download");
    for (auto _ : state) {
        test::awaitTask(bareCatalogueDownload(url, w.token, path), 600000);
        // The digest takes a second pass, over the file on disk.
        benchmark::DoNotOptimize(crypto::sha256File(path));
    }
    state.SetBytesProcessed(state.iterations() * kCatalogueBytes);
    QFile::remove(path);
}

} // namespace

// Elapsed time is reported because much of a download is waiting, which CPU time would not count.
BENCHMARK(BM_CatalogueDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CatalogueDownload_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
