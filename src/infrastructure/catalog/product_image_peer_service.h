#pragma once

#include "platform/errors/app_error.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAbstractHttpServer;
class QHttpServerRequest;
class QNetworkAccessManager;
class QTimer;
class QUdpSocket;

namespace korvane {

class DbGateway;

// Where the service listens and whom it hears. The defaults are the workstation's; tests run
// several services on one machine with their own ports and addresses.
struct ProductImagePeerOptions
{
    quint16 httpPort = 48731; // 0: any free port
    quint16 discoveryPort = 48732; // 0: any free port
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    // Where announcements go.
    QHostAddress announceAddress = QHostAddress(QHostAddress::Broadcast);
    quint16 announcePort = 48732;
    // The HTTP port a peer must announce, and is then asked on.
    quint16 peerHttpPort = 48731;
    // Our own announcement heard back on loopback is not a peer.
    bool ignoreLoopbackPeers = true;
    int peerWaitMs = 450;
    int announceIntervalMs = 20000;
    // Whole-exchange limits of a manifest, a picture from a peer and a cloud transfer.
    int manifestTimeoutMs = 5000;
    int peerImageTimeoutMs = 8000;
    int cloudTimeoutMs = 15000;
    // The shared picture folder; empty: "product_images" in the application-support folder.
    QString imagesFolder;
    // The folders local picture paths may point into; empty: the shared folder and
    // "product_images" in the documents folder.
    QStringList pictureFolders;
    // The signed-in session's access token, sent to the cloud origin.
    std::function<std::optional<QString>()> accessToken;
};

// The HTTP server or the discovery socket could not be bound.
class ProductImagePeerBindError : public AppError
{
public:
    using AppError::AppError;
};

// Shares product pictures between the company's workstations on the local network, and with the
// cloud origin.
//
// Every workstation serves the pictures of its shared folder over HTTP to requests that carry
// the company's peer token, announces itself by UDP broadcast, and fetches the pictures its
// products refer to but it lacks: from the peers that list them first, then from the cloud.
// Every picture received is checked against the digest its name carries and must decode as an
// image before it is stored; answers are capped in size and time. Local picture paths in
// products are read only inside the program's own picture folders (see ProductImageFiles).
//
// The peer token is the SHA-256 of a prefix and the company id. The prefix is the preference
// `product_image_peer_token_prefix` (the built-in value when unset), so an installation can
// give its workstations a prefix of its own.
class ProductImagePeerService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxManifestBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxPeerImageBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxCloudImageBytes = 10 * 1024 * 1024;
    static const QString kPeerTokenPrefixKey;
    static QString defaultPeerTokenPrefix();

    explicit ProductImagePeerService(ProductImagePeerOptions options = {},
                                     QObject *parent = nullptr);
    ~ProductImagePeerService() override;

    // The one service of the program.
    static ProductImagePeerService &instance();

    // Takes up the company: scope, token and folder, then binds whichever of the server and the
    // discovery socket is not bound yet, and announces. A blank company id does nothing. Throws
    // ProductImagePeerBindError when binding fails (scope, token and folder are set by then).
    void start(const QString &companyId);

    // Copies every product picture found at a local path into the shared folder under its
    // content name, points the product at it, queues the product for sync and starts its
    // upload. Paths outside the program's picture folders, files over the cap and files that do
    // not decode are left alone.
    void prepareLocalImages(DbGateway &db);

    // Fetches the pictures products refer to and the shared folder lacks; the number obtained.
    // A call made while one runs answers 0 at once.
    QCoro::Task<int> syncMissingImages(std::shared_ptr<DbGateway> db);

    QCoro::Task<bool> uploadToCloudOrigin(QString file, QString imageId);
    QCoro::Task<bool> downloadFromCloudOrigin(QString imageId, QString folder);
    // Scheme, host and port of the API base address; empty when there is none.
    QString resolvedCloudOriginUrl() const;

    static bool isDeviceImageUri(const std::optional<QString> &reference);
    static std::optional<QString> imageIdFromUri(const std::optional<QString> &reference);

    // Where the signed-in session's access token comes from (the cloud API client's).
    void setAccessTokenSource(std::function<std::optional<QString>()> source)
    {
        m_options.accessToken = std::move(source);
    }

    // The token the cloud transfers send now; none while nobody is signed in.
    std::optional<QString> accessToken() const;

    QList<QHostAddress> peers() const { return m_peers; }
    QString imagesFolder() const { return m_imagesFolder; }
    QString scope() const { return m_scope; }
    // The bound ports, 0 while unbound.
    quint16 httpPort() const;
    quint16 discoveryPort() const;

Q_SIGNALS:
    // An upload started by prepareLocalImages has finished.
    void uploadFinished(const QString &imageId, bool accepted);
    void peerHeard(const QHostAddress &address);

private:
    void bindServer();
    void bindDiscovery();
    void announce();
    void handleDiscovery();
    struct Answer;
    Answer serve(const QHttpServerRequest &request) const;
    QCoro::Task<std::optional<QSet<QString>>> fetchManifest(QHostAddress address);
    QCoro::Task<bool> download(QHostAddress address, QString imageId, QString folder);
    QCoro::Task<> uploadInBackground(QString file, QString imageId);
    QNetworkRequest peerRequest(const QHostAddress &address, const QString &path) const;
    QNetworkRequest cloudRequest(const QUrl &url) const;
    std::shared_ptr<QNetworkAccessManager> client();

    ProductImagePeerOptions m_options;
    QAbstractHttpServer *m_server = nullptr;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_announceTimer = nullptr;
    QString m_scope;
    QString m_peerToken;
    QString m_imagesFolder;
    QStringList m_pictureFolders;
    QList<QHostAddress> m_peers;
    std::shared_ptr<QNetworkAccessManager> m_client;
    bool m_syncing = false;
};

} // namespace korvane
