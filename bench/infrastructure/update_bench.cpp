// The installer download and its verification against a bare streaming download of the same
// bytes to a file followed by one SHA-256 of it, from the loopback cloud in one run. The peak
// memory counter is how much the process's high-water mark rose during our download: the
// installer must reach the disk in pieces, never whole in memory.

#include "config/environment_config.h"
#include "infrastructure/update/release_manager_service.h"
#include "platform/crypto/digest.h"
#include "platform/logging/process_memory.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/release_signing.h"

#include <benchmark/benchmark.h>

#include <QDir>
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

// 150 MiB is a whole number of the 1 MiB blocks written below, so the file comes out at exactly
// this size and the throughput figures can use the constant instead of asking for the file's size.
constexpr qint64 kInstallerBytes = 150LL * 1024 * 1024;

// Setup shared by both benchmarks: a signed release published to the loopback cloud, and the
// address it is downloaded from. The folder is declared before the cloud process, so it is
// destroyed after it.
struct UpdateBenchWorld
{
    QTemporaryDir folder;
    test::CloudDoubleProcess cloud;
    UpdateInfo release;
    QString downloadUrl;

    UpdateBenchWorld()
    {
        const QString source = folder.filePath(QStringLiteral("installer.bin"));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run.
        QRandomGenerator random(42);
        for (qint64 written = 0; written < kInstallerBytes; written += block.size()) {
            // fillRange counts 32-bit words, not bytes: a block of 1,048,576 bytes takes 262,144
            // of them.
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
        // Closing flushes what QFile still buffers; the hash below reads the file by its path and
        // could otherwise miss the tail.
        file.close();
        const QString digest = crypto::toHex(*crypto::sha256File(source));
        const test::ReleaseSigningKey &key = test::ReleaseSigningKey::first();
        auto control = std::make_shared<QNetworkAccessManager>();
        QNetworkRequest publish(QUrl(cloud.origin() + QStringLiteral("/__control/releases/publish")));
        publish.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The signature covers the digest's hex text as Latin-1 bytes, not the raw digest. The
        // file travels as a path, so it has to stay on disk until the publish request has
        // finished.
        const Json args { { "version", "9.0.0" },
                          { "file", source },
                          { "sha256_hash", digest },
                          { "signature", key.signBase64(digest.toLatin1()) } };
        // The arguments are taken by value because they must live in the coroutine's frame across
        // the wait; the shared pointer keeps the manager alive until the reply is done.
        const auto post = [](std::shared_ptr<QNetworkAccessManager> manager,
                             QNetworkRequest request, QByteArray body) -> QCoro::Task<> {
            QNetworkReply *reply = manager->post(request, body);
            co_await qCoro(reply).waitForFinished();
            reply->deleteLater();
        };
        test::awaitTask(post(control, publish, QByteArray::fromStdString(json::dump(args))), 60000);
        QFile::remove(source);

        EnvironmentConfig config;
        config.environment = AppEnvironment::dev;
        config.apiBaseUrl = cloud.baseUrl();
        // The key that signed the release is the one the service is told to accept, so the
        // signature can be checked without a real release key.
        config.trustedReleaseKeys = { key.modulusDecimal() };
        auto service = makeService(config);
        release = test::awaitTask(service->checkForUpdates(std::nullopt, QStringLiteral("1.0.0"),
                                                           QStringLiteral("bench"), std::nullopt),
                                  20000);
        if (!release.hasUpdate)
            std::fprintf(stderr, "the cloud offered no release\n");
        downloadUrl = service->downloadAddress(release, std::nullopt).toString();
        m_config = config;
    }

    // Takes the configuration as an argument because the constructor needs a service before
    // m_config is filled, which is its last step. The overload without arguments is for use after
    // construction.
    std::unique_ptr<ReleaseManagerService> makeService(const EnvironmentConfig &config) const
    {
        ReleaseManagerService::Options options;
        options.config = config;
        options.temporaryFolder = folder.path();
        return std::make_unique<ReleaseManagerService>(std::move(options));
    }
    std::unique_ptr<ReleaseManagerService> makeService() const { return makeService(m_config); }

    EnvironmentConfig m_config;
};

UpdateBenchWorld &world()
{
    // Built on the first call. Both benchmarks call this ahead of their loops, so generating,
    // hashing and publishing the file are not timed.
    static UpdateBenchWorld made;
    return made;
}

void BM_UpdateDownloadVerify(benchmark::State &state)
{
    UpdateBenchWorld &w = world();
    auto service = w.makeService();
    const QString installer = service->installerPath(w.release.latestVersion);
    // Read after world() so that the memory used by the setup is already in the mark. A high-water
    // mark never falls: if the setup reached 300 MB and the download only 200 MB, the growth is 0.
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        // Both the finished file and the partial one go, so no round starts from what the previous
        // one left.
        QFile::remove(installer);
        QFile::remove(installer + QStringLiteral(".tmp"));
        test::awaitTask(service->downloadUpdate(nullptr, std::nullopt, std::nullopt, w.release,
                                                [](const DownloadProgress &) { return true; }),
                        120000);
        if (!service->verifyDownload(installer, *w.release.sha256Hash, *w.release.signature))
            state.SkipWithError("the installer did not verify");
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1024.0 / 1024.0;
    state.SetBytesProcessed(state.iterations() * kInstallerBytes);
    QFile::remove(installer);
}

QCoro::Task<> bareDownload(QString url, QString path)
{
    auto manager = std::make_shared<QNetworkAccessManager>();
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url)));
    // Caps what the reply holds at 1 MiB, so a slow disk holds the transfer back instead of
    // letting the body pile up in memory.
    reply->setReadBufferSize(1024 * 1024);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto device = qCoro(reply);
    // A finished reply can still hold unread bytes, so the loop ends only when it is finished and
    // also drained; testing isFinished() alone could cut off the end of the file.
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        const QByteArray chunk = co_await device.read(256 * 1024);
        file.write(chunk);
    }
    file.close();
    reply->deleteLater();
}

void BM_UpdateDownloadVerify_Baseline(benchmark::State &state)
{
    UpdateBenchWorld &w = world();
    const QString path = w.folder.filePath(QStringLiteral("bare.bin"));
    for (auto _ : state) {
        test::awaitTask(bareDownload(w.downloadUrl, path), 120000);
        // The hash is a second pass over the file, made after the download has ended.
        benchmark::DoNotOptimize(crypto::sha256File(path));
    }
    state.SetBytesProcessed(state.iterations() * kInstallerBytes);
    QFile::remove(path);
}

} // namespace

// Three fixed rounds move 450 MiB. Wall time is reported because much of a round is spent waiting
// on the cloud process, which this thread's CPU time would not show.
BENCHMARK(BM_UpdateDownloadVerify)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UpdateDownloadVerify_Baseline)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
