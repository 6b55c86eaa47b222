#pragma once

#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ApiClient;

// What the cloud says of its ready catalogue.
struct CloudCatalogMetadata
{
    qint64 sizeBytes = 0; // 0: not announced
    std::optional<QString> sha256; // hexadecimal; absent or empty: the file is not verified
};

struct CloudCatalogDownload
{
    QString filePath;
    qint64 bytesReceived = 0;
};

using CloudCatalogProgress = std::function<void(double fraction, const QString &status)>;

struct CloudCatalogOptions
{
    // The longest silence of the server, while the answer is awaited and between two pieces of
    // the body. There is no limit on the whole download: the catalogue is hundreds of megabytes
    // and a slow line must still finish it.
    std::chrono::milliseconds inactivityLimit { 60000 };
    // Where the file is written; empty: the system's temporary folder.
    QString folder;
};

// Takes the cloud service's ready catalogue over: asks whether it is offered, streams it into
// a new file in the temporary folder with progress, proves it whole (byte count) and untouched
// (SHA-256), and deletes it when the caller is done. A failed download leaves no file behind.
class CloudCatalogService
{
public:
    explicit CloudCatalogService(std::shared_ptr<ApiClient> client, CloudCatalogOptions options = {});

    QCoro::Task<CloudCatalogMetadata> fetchMetadata();
    // The file belongs to the caller once this returns; it removes it with `cleanup`.
    QCoro::Task<CloudCatalogDownload> download(CloudCatalogProgress progress);
    static void cleanup(const QString &path);

    // Throws "Hazır katalog şu anda kullanılamıyor." or a TypeError for a mistyped field.
    static CloudCatalogMetadata readMetadata(const Json &answer);
    // "512 B", "1.5 KB", "3.2 MB": one decimal, a point whatever the locale.
    static QString formatBytes(qint64 bytes);

private:
    std::shared_ptr<ApiClient> m_client;
    CloudCatalogOptions m_options;
};

// The service bound to the shared API client; a new one may be made for every use.
std::shared_ptr<CloudCatalogService> createCloudCatalogService(std::shared_ptr<ApiClient> client,
                                                               CloudCatalogOptions options = {});

} // namespace korvane
