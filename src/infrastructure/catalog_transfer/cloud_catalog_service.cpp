#include "infrastructure/catalog_transfer/cloud_catalog_service.h"

#include "infrastructure/network/api_client.h"
#include "platform/async/completer.h"
#include "platform/crypto/digest.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvane {
namespace {

constexpr qint64 kCatalogChunkBytes = 256 * 1024;

QString retryHint()
{
    return QStringLiteral(" Lütfen yeniden deneyin.");
}

// Streams one reply's body into a file as it arrives, watching for silence. The outcome is
// settled once: the body's end, a refused status, a broken line, a write failure or silence.
class CatalogBodyWriter : public QObject
{
public:
    CatalogBodyWriter(QNetworkReply *reply, const QString &path, qint64 fallbackTotal,
                      std::chrono::milliseconds inactivityLimit, CloudCatalogProgress progress)
        : m_reply(reply)
        , m_file(path)
        , m_fallbackTotal(fallbackTotal)
        , m_limit(inactivityLimit)
        , m_progress(std::move(progress))
    {
        // The body waits in the socket rather than in memory while the disk catches up.
        reply->setReadBufferSize(4 * kCatalogChunkBytes);
        m_idle.setSingleShot(true);
        m_idle.setInterval(m_limit);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            fail(QStringLiteral("Katalog indirilemedi: sunucu %1 saniyedir yanıt vermiyor.")
                         .arg(qMax<qint64>(1, m_limit.count() / 1000))
                 + retryHint());
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_idle.start();
            takeHead();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            m_idle.start();
            drain();
        });
        connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
        m_idle.start();
    }

    ~CatalogBodyWriter() override
    {
        if (m_file.isOpen())
            m_file.close();
    }

    Completer<> done;
    qint64 received() const { return m_received; }
    qint64 expectedTotal() const { return m_expected; }
    const QString &failure() const { return m_failure; }

private:
    void takeHead()
    {
        if (m_headTaken || m_settled)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_headTaken = true;
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            fail(QStringLiteral("Katalog indirilemedi (%1).").arg(code));
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_expected = length.isValid() ? length.toLongLong() : m_fallbackTotal;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("Katalog dosyası yazılamadı: ") + m_file.errorString());
    }

    void drain()
    {
        takeHead();
        while (!m_settled && m_headTaken && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kCatalogChunkBytes);
            if (m_file.write(chunk) != chunk.size()) {
                fail(QStringLiteral("Katalog dosyası yazılamadı: ") + m_file.errorString());
                return;
            }
            m_received += chunk.size();
            const double fraction = m_expected < 1
                    ? 0.0
                    : std::clamp(double(m_received) / double(m_expected), 0.0, 1.0);
            if (m_progress)
                m_progress(fraction,
                           CloudCatalogService::formatBytes(m_received) + QStringLiteral(" / ")
                                   + CloudCatalogService::formatBytes(m_expected)
                                   + QStringLiteral(" indirildi"));
        }
    }

    void finish()
    {
        if (m_settled)
            return;
        drain();
        if (m_settled)
            return;
        if (!m_headTaken) {
            fail(QStringLiteral("Katalog indirilemedi: ") + m_reply->errorString() + QLatin1Char('.')
                 + retryHint());
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(QStringLiteral("Katalog indirilemedi: bağlantı kesildi (") + m_reply->errorString()
                 + QStringLiteral(").") + retryHint());
            return;
        }
        if (!m_file.flush()) {
            fail(QStringLiteral("Katalog dosyası yazılamadı: ") + m_file.errorString());
            return;
        }
        m_file.close();
        settle();
    }

    void fail(const QString &message)
    {
        if (m_settled)
            return;
        m_failure = message;
        m_file.close();
        settle();
        // Stopped from the event loop: the reply may be inside its own error report now, and
        // its finished signal finds the outcome settled.
        if (m_reply && !m_reply->isFinished())
            QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }

    void settle()
    {
        m_settled = true;
        m_idle.stop();
        // The awaiting download goes on from the event loop, never from inside a reply signal.
        QMetaObject::invokeMethod(this, [done = done] () mutable { done.complete(); },
                                  Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    const qint64 m_fallbackTotal;
    const std::chrono::milliseconds m_limit;
    CloudCatalogProgress m_progress;
    QTimer m_idle;
    qint64 m_expected = 0;
    qint64 m_received = 0;
    bool m_headTaken = false;
    bool m_settled = false;
    QString m_failure;
};

qint64 metadataCount(const Json &answer, const char *key)
{
    if (!answer.contains(key) || answer[key].is_null())
        return 0;
    if (!answer[key].is_number())
        throw TypeError(QStringLiteral("Hazır katalog bilgisindeki '%1' bir sayı olmalıdır.")
                                .arg(QLatin1String(key)));
    return answer[key].is_number_float() ? qint64(answer[key].get<double>())
                                         : answer[key].get<qint64>();
}

} // namespace

CloudCatalogService::CloudCatalogService(std::shared_ptr<ApiClient> client,
                                         CloudCatalogOptions options)
    : m_client(std::move(client))
    , m_options(std::move(options))
{ }

std::shared_ptr<CloudCatalogService> createCloudCatalogService(std::shared_ptr<ApiClient> client,
                                                               CloudCatalogOptions options)
{
    return std::make_shared<CloudCatalogService>(std::move(client), std::move(options));
}

CloudCatalogMetadata CloudCatalogService::readMetadata(const Json &answer)
{
    if (!answer.is_object() || !answer.contains("available") || answer["available"] != Json(true))
        throw AppError(QStringLiteral("Hazır katalog şu anda kullanılamıyor."));
    CloudCatalogMetadata metadata;
    metadata.sizeBytes = metadataCount(answer, "sizeBytes");
    metadataCount(answer, "productCount");
    if (answer.contains("sha256") && !answer["sha256"].is_null())
        metadata.sha256 = answer["sha256"].is_string()
                ? answer["sha256"].get<QString>()
                : QString::fromStdString(answer["sha256"].dump());
    return metadata;
}

QCoro::Task<CloudCatalogMetadata> CloudCatalogService::fetchMetadata()
{
    auto request = m_client->get(QStringLiteral("/catalogs/ready"));
    const ApiResponse response = co_await request;
    const std::optional<Json> answer = json::parse(response.body().toUtf8());
    if (!answer)
        throw FormatError(QStringLiteral("Hazır katalog bilgisi okunamadı."), response.body());
    co_return readMetadata(*answer);
}

QCoro::Task<CloudCatalogDownload> CloudCatalogService::download(CloudCatalogProgress progress)
{
    auto metadataTask = fetchMetadata();
    const CloudCatalogMetadata metadata = co_await metadataTask;

    const QString folder = m_options.folder.isEmpty() ? QDir::tempPath() : m_options.folder;
    const QString path = QDir(folder).filePath(
            QStringLiteral("korvane-hazir-katalog-%1.zip")
                    .arg(QDateTime::currentMSecsSinceEpoch()));
    QNetworkRequest request(resolveApiUrl(m_client->baseUrl(),
                                          QStringLiteral("/catalogs/ready/download")));
    request.setRawHeader("Accept", "application/zip");
    // A compressed body would not match the announced size or digest once Qt unpacked it.
    request.setRawHeader("Accept-Encoding", "identity");
    const std::optional<QString> token = m_client->jwtToken();
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token->toUtf8());

    // A connection of its own, gone with the download whatever its end.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(request);
    std::optional<CatalogBodyWriter> writer;
    writer.emplace(reply, path, metadata.sizeBytes, m_options.inactivityLimit, progress);
    {
        auto finished = writer->done.future();
        co_await std::move(finished);
    }
    const QString failure = writer->failure();
    const qint64 received = writer->received();
    const qint64 expected = writer->expectedTotal();
    writer.reset();

    const auto failWith = [&path](const QString &message) {
        cleanup(path);
        return AppError(message);
    };
    if (!failure.isEmpty())
        throw failWith(failure);
    if (expected >= 1 && expected != received)
        throw failWith(QStringLiteral("Katalog eksik indirildi. Lütfen yeniden deneyin."));
    if (metadata.sha256 && !metadata.sha256->isEmpty()) {
        if (progress)
            progress(1.0, QStringLiteral("İndirilen katalog doğrulanıyor..."));
        const std::optional<QByteArray> digest = crypto::sha256File(path);
        if (!digest || crypto::toHex(*digest) != metadata.sha256->trimmed().toLower())
            throw failWith(
                    QStringLiteral("Katalog doğrulaması başarısız oldu. Lütfen yeniden deneyin."));
    }
    if (progress)
        progress(1.0, QStringLiteral("İndirme tamamlandı, katalog çözümleniyor..."));
    co_return CloudCatalogDownload { path, received };
}

void CloudCatalogService::cleanup(const QString &path)
{
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

QString CloudCatalogService::formatBytes(qint64 bytes)
{
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

} // namespace korvane
