#include "infrastructure/catalog/product_image_peer_service.h"

#include "config/environment_config.h"
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/network/bounded_http_request.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/async/alive_guard.h"
#include "platform/async/async.h"
#include "platform/crypto/digest.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/preferences.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace korvane {
namespace {

const QString kDeviceImagePrefix = QStringLiteral("device-image://");
const QString kKind = QStringLiteral("korvane-product-images");
const QByteArray kTokenHeader = QByteArrayLiteral("x-korvane-peer-token");
// What an upload's answer may hold: a short acknowledgement.
constexpr qint64 kMaxUploadAnswerBytes = 64 * 1024;

QString sha256Hex(const QString &text)
{
    return crypto::toHex(crypto::sha256(text.toUtf8()));
}

// The HTTP server of the peer protocol: every request goes to one handler.
class PeerHttpServer final : public QAbstractHttpServer
{
public:
    using Handler = std::function<void(const QHttpServerRequest &, QHttpServerResponder &)>;

    PeerHttpServer(Handler handler, QObject *parent)
        : QAbstractHttpServer(parent)
        , m_handler(std::move(handler))
    { }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        m_handler(request, responder);
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    Handler m_handler;
};

void setTimeToLiveOne(QUdpSocket &socket)
{
#ifdef Q_OS_UNIX
    const int ttl = 1;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
#else
    Q_UNUSED(socket);
#endif
}

} // namespace

struct ProductImagePeerService::Answer
{
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::NotFound;
    QByteArray contentType;
    QByteArray body;
};

const QString ProductImagePeerService::kPeerTokenPrefixKey
        = QStringLiteral("product_image_peer_token_prefix");

QString ProductImagePeerService::defaultPeerTokenPrefix()
{
    return QStringLiteral("korvane-product-image-peer:v1:");
}

ProductImagePeerService::ProductImagePeerService(ProductImagePeerOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

ProductImagePeerService::~ProductImagePeerService() = default;

ProductImagePeerService &ProductImagePeerService::instance()
{
    static auto *service = new ProductImagePeerService();
    return *service;
}

quint16 ProductImagePeerService::httpPort() const
{
    if (!m_server || m_server->servers().isEmpty())
        return 0;
    return m_server->servers().constFirst()->serverPort();
}

quint16 ProductImagePeerService::discoveryPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void ProductImagePeerService::start(const QString &companyId)
{
    if (companyId.trimmed().isEmpty())
        return;
    const QString scope = sha256Hex(companyId);
    if (scope != m_scope)
        m_peers.clear();
    m_scope = scope;
    QString prefix = Preferences::instance().getString(kPeerTokenPrefixKey).value_or(QString());
    if (prefix.isEmpty())
        prefix = defaultPeerTokenPrefix();
    m_peerToken = sha256Hex(prefix + companyId);

    const QString folder = m_options.imagesFolder.isEmpty()
            ? QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("product_images"))
            : m_options.imagesFolder;
    QDir().mkpath(folder);
    m_imagesFolder = QFileInfo(folder).absoluteFilePath();
    m_pictureFolders = m_options.pictureFolders;
    if (m_pictureFolders.isEmpty())
        m_pictureFolders
                = { m_imagesFolder,
                    QDir(AppPaths::documents()).filePath(QStringLiteral("product_images")) };

    bindServer();
    bindDiscovery();
    announce();
}

void ProductImagePeerService::bindServer()
{
    if (m_server)
        return;
    auto tcp = std::make_unique<QTcpServer>();
    if (!tcp->listen(m_options.bindAddress, m_options.httpPort))
        throw ProductImagePeerBindError(QStringLiteral("Product image server could not listen: ")
                                        + tcp->errorString());
    auto *server = new PeerHttpServer(
            [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
                Answer answer;
                try {
                    answer = serve(request);
                } catch (...) {
                    answer = Answer { QHttpServerResponder::StatusCode::InternalServerError };
                }
                if (answer.contentType.isEmpty())
                    responder.write(answer.status);
                else
                    responder.write(answer.body, answer.contentType, answer.status);
            },
            this);
    tcp->setParent(server);
    server->bind(tcp.release());
    m_server = server;
}

void ProductImagePeerService::bindDiscovery()
{
    if (m_socket)
        return;
    auto socket = std::make_unique<QUdpSocket>(this);
    if (!socket->bind(m_options.bindAddress,
                      m_options.discoveryPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw ProductImagePeerBindError(QStringLiteral("Product image discovery could not bind: ")
                                        + socket->errorString());
    setTimeToLiveOne(*socket);
    connect(socket.get(), &QUdpSocket::readyRead, this, [this] { handleDiscovery(); });
    m_socket = socket.release();
    m_announceTimer = new QTimer(this);
    connect(m_announceTimer, &QTimer::timeout, this, [this] { announce(); });
    m_announceTimer->start(m_options.announceIntervalMs);
}

void ProductImagePeerService::announce()
{
    if (!m_socket || m_scope.isEmpty())
        return;
    Json datagram = Json::object();
    datagram["kind"] = kKind;
    datagram["scope"] = m_scope;
    datagram["port"] = httpPort() ? httpPort() : m_options.httpPort;
    m_socket->writeDatagram(QByteArray::fromStdString(json::dump(datagram)),
                            m_options.announceAddress,
                            m_options.announcePort);
}

void ProductImagePeerService::handleDiscovery()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(64 * 1024);
        const std::optional<Json> message = json::parse(datagram.data());
        if (!message || !message->is_object())
            continue;
        const Json &kind = (*message)["kind"];
        const Json &scope = (*message)["scope"];
        const Json &port = (*message)["port"];
        if (!kind.is_string() || kind.get<QString>() != kKind || !scope.is_string()
            || scope.get<QString>() != m_scope || !port.is_number_integer()
            || port.get<qint64>() != m_options.peerHttpPort)
            continue;
        QHostAddress sender = datagram.senderAddress();
        bool isIpv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
        if (isIpv4)
            sender = QHostAddress(ipv4);
        if (sender.isNull() || (m_options.ignoreLoopbackPeers && sender.isLoopback()))
            continue;
        if (!m_peers.contains(sender)) {
            m_peers.append(sender);
            Q_EMIT peerHeard(sender);
        }
    }
}

ProductImagePeerService::Answer
ProductImagePeerService::serve(const QHttpServerRequest &request) const
{
    using Status = QHttpServerResponder::StatusCode;
    const QStringList segments = request.url().path(QUrl::FullyEncoded).split(u'/');
    const bool tokenValid = !m_peerToken.isEmpty()
            && crypto::constantTimeEquals(request.value(kTokenHeader), m_peerToken.toLatin1());
    if (request.method() != QHttpServerRequest::Method::Get || !tokenValid || segments.size() != 3
        || !segments[0].isEmpty() || segments[1] != u"product-images")
        return Answer { Status::NotFound };
    const QString name = segments[2].toLower();
    const QDir folder(m_imagesFolder);
    if (name == u"manifest") {
        Json images = Json::array();
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Files, QDir::NoSort)) {
            const QString file = entry.fileName().toLower();
            if (ProductImageFiles::isImageId(file))
                images.push_back(file);
        }
        Json manifest = Json::object();
        manifest["images"] = std::move(images);
        return Answer { Status::Ok,
                        QByteArrayLiteral("application/json; charset=utf-8"),
                        QByteArray::fromStdString(json::dump(manifest)) };
    }
    if (!ProductImageFiles::isImageId(name))
        return Answer { Status::BadRequest };
    // Only a picture that really lies in the shared folder and decodes is handed out.
    const std::optional<QByteArray> bytes
            = ProductImageFiles::readPicture(folder.filePath(name), { m_imagesFolder });
    if (!bytes)
        return Answer { Status::NotFound };
    return Answer { Status::Ok,
                    "image/" + ProductImageFiles::mimeSubtype(name).toLatin1(),
                    *bytes };
}

std::shared_ptr<QNetworkAccessManager> ProductImagePeerService::client()
{
    if (!m_client)
        m_client = std::shared_ptr<QNetworkAccessManager>(
                new QNetworkAccessManager(), [](QNetworkAccessManager *m) { m->deleteLater(); });
    return m_client;
}

QNetworkRequest ProductImagePeerService::peerRequest(const QHostAddress &address,
                                                     const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(m_options.peerHttpPort);
    url.setPath(path);
    QNetworkRequest request(url);
    request.setRawHeader(kTokenHeader, m_peerToken.toLatin1());
    // The token goes to the address asked and nowhere a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QNetworkRequest ProductImagePeerService::cloudRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    if (!m_peerToken.isEmpty())
        request.setRawHeader(kTokenHeader, m_peerToken.toLatin1());
    if (const std::optional<QString> token = accessToken())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<std::optional<QSet<QString>>>
ProductImagePeerService::fetchManifest(QHostAddress address)
{
    BoundedHttpRequest request;
    request.request = peerRequest(address, QStringLiteral("/product-images/manifest"));
    request.maxBodyBytes = kMaxManifestBytes;
    request.timeoutMs = m_options.manifestTimeoutMs;
    const std::shared_ptr<QNetworkAccessManager> manager = client();
    QCoro::Task<BoundedHttpReply> sending = sendBounded(manager, std::move(request));
    const BoundedHttpReply reply = co_await sending;
    if (!reply.isComplete() || reply.status != 200)
        co_return std::nullopt;
    const std::optional<Json> body = json::parse(reply.body);
    if (!body || !body->is_object())
        co_return std::nullopt;
    QSet<QString> manifest;
    const Json images = body->value("images", Json::array());
    if (!images.is_array())
        co_return std::nullopt;
    for (const Json &image : images) {
        if (!image.is_string())
            continue;
        const QString id = image.get<QString>().toLower();
        if (ProductImageFiles::isImageId(id))
            manifest.insert(id);
    }
    co_return manifest;
}

QCoro::Task<bool>
ProductImagePeerService::download(QHostAddress address, QString imageId, QString folder)
{
    BoundedHttpRequest request;
    request.request = peerRequest(address, QStringLiteral("/product-images/") + imageId);
    request.maxBodyBytes = kMaxPeerImageBytes;
    request.timeoutMs = m_options.peerImageTimeoutMs;
    const std::shared_ptr<QNetworkAccessManager> manager = client();
    QCoro::Task<BoundedHttpReply> sending = sendBounded(manager, std::move(request));
    const BoundedHttpReply reply = co_await sending;
    co_return reply.isComplete() && reply.status == 200
            && ProductImageFiles::storeVerified(folder, imageId, reply.body);
}

QCoro::Task<int> ProductImagePeerService::syncMissingImages(std::shared_ptr<DbGateway> db)
{
    if (m_imagesFolder.isEmpty() || m_syncing)
        co_return 0;
    QStringList missing;
    const Rows rows = db->rawQuery(QString::fromLatin1(
            "SELECT DISTINCT image_url FROM products WHERE image_url LIKE 'device-image://%' "
            "AND is_deleted = 0"));
    const QDir folder(m_imagesFolder);
    for (const Json &row : rows) {
        const Json &value = row["image_url"];
        if (!value.is_string())
            continue;
        const std::optional<QString> id = imageIdFromUri(value.get<QString>());
        if (id && !missing.contains(*id) && !QFileInfo::exists(folder.filePath(*id)))
            missing.append(*id);
    }
    if (missing.isEmpty())
        co_return 0;

    m_syncing = true;
    const AliveGuard alive(this);
    const auto finished = qScopeGuard([this, guard = AliveGuard(this)] {
        if (guard)
            m_syncing = false;
    });
    const QString imagesFolder = m_imagesFolder;
    announce();
    QCoro::Task<> waiting = delay(m_options.peerWaitMs);
    co_await waiting;
    if (!alive)
        co_return 0;

    QList<std::pair<QHostAddress, QSet<QString>>> manifests;
    const QList<QHostAddress> peers = m_peers;
    for (const QHostAddress &peer : peers) {
        QCoro::Task<std::optional<QSet<QString>>> fetching = fetchManifest(peer);
        std::optional<QSet<QString>> manifest = co_await fetching;
        if (!alive)
            co_return 0;
        if (manifest)
            manifests.append({ peer, std::move(*manifest) });
    }

    int obtained = 0;
    QStringList fromCloud;
    for (const QString &id : std::as_const(missing)) {
        bool found = false;
        for (const auto &[peer, images] : std::as_const(manifests)) {
            if (!images.contains(id))
                continue;
            QCoro::Task<bool> downloading = download(peer, id, imagesFolder);
            found = co_await downloading;
            if (!alive)
                co_return obtained;
            if (found)
                break;
        }
        if (found)
            ++obtained;
        else
            fromCloud.append(id);
    }
    for (const QString &id : std::as_const(fromCloud)) {
        QCoro::Task<bool> downloading = downloadFromCloudOrigin(id, imagesFolder);
        const bool stored = co_await downloading;
        if (!alive)
            co_return obtained;
        if (stored)
            ++obtained;
    }
    co_return obtained;
}

void ProductImagePeerService::prepareLocalImages(DbGateway &db)
{
    if (m_imagesFolder.isEmpty())
        return;
    const Rows rows = db.rawQuery(QString::fromLatin1(
            "SELECT * FROM products WHERE image_url IS NOT NULL AND TRIM(image_url) <> ''"));
    const QDir folder(m_imagesFolder);
    // A relative path means the application-support folder, as the picture view reads it.
    const QDir base = QFileInfo(m_imagesFolder).dir();
    for (const Json &row : rows) {
        const QString reference = json::text(row, "image_url").trimmed();
        const QString lower = reference.toLower();
        if (reference.isEmpty() || isDeviceImageUri(reference) || lower.startsWith(u"http://")
            || lower.startsWith(u"https://") || lower.startsWith(u"data:"))
            continue;
        const QString path = base.absoluteFilePath(reference);
        const std::optional<QByteArray> bytes
                = ProductImageFiles::readPicture(path, m_pictureFolders);
        if (!bytes)
            continue;
        const QString imageId
                = ProductImageFiles::imageIdFor(*bytes, ProductImageFiles::extensionFor(path));
        const QString sharedPath = folder.filePath(imageId);
        if (!QFileInfo::exists(sharedPath)
            && !ProductImageFiles::storeAtomically(m_imagesFolder, imageId, *bytes))
            continue;
        const QString productId = json::text(row, "id");
        Json payload = row;
        payload["image_url"] = QString(kDeviceImagePrefix + imageId);
        payload["is_synced"] = 0;
        // The new reference and its outbox row commit together, or neither does.
        db.transaction([&] {
            db.rawUpdate(QStringLiteral("UPDATE products SET image_url = ? WHERE id = ?"),
                         { payload["image_url"], productId });
            SyncOutboxV4::enqueue(
                    db, productId, QStringLiteral("product"), SyncOperation::upsert, payload);
        });
        uploadInBackground(sharedPath, imageId);
    }
}

QCoro::Task<> ProductImagePeerService::uploadInBackground(QString file, QString imageId)
{
    const AliveGuard alive(this);
    QCoro::Task<bool> uploading = uploadToCloudOrigin(file, imageId);
    const bool accepted = co_await uploading;
    if (alive)
        Q_EMIT uploadFinished(imageId, accepted);
}

std::optional<QString> ProductImagePeerService::accessToken() const
{
    std::optional<QString> token = m_options.accessToken ? m_options.accessToken() : std::nullopt;
    if (token && token->isEmpty())
        token.reset();
    return token;
}

QString ProductImagePeerService::resolvedCloudOriginUrl() const
{
    const QString base = EnvironmentConfig::current().apiBaseUrl.trimmed();
    if (base.isEmpty())
        return {};
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        origin += u':' + QString::number(url.port());
    return origin;
}

QCoro::Task<bool> ProductImagePeerService::uploadToCloudOrigin(QString file, QString imageId)
{
    const QString origin = resolvedCloudOriginUrl();
    if (origin.isEmpty() || !ProductImageFiles::isImageId(imageId) || m_imagesFolder.isEmpty())
        co_return false;
    // Only pictures of the shared folder go out, whatever path the caller names.
    const std::optional<QByteArray> bytes
            = ProductImageFiles::readPicture(file, { m_imagesFolder });
    if (!bytes || !ProductImageFiles::digestMatches(*bytes, imageId))
        co_return false;
    BoundedHttpRequest request;
    request.verb = QByteArrayLiteral("POST");
    request.request = cloudRequest(QUrl(origin + QStringLiteral("/api/v1/products/image")));
    request.request.setRawHeader("Content-Type",
                                 "image/" + ProductImageFiles::mimeSubtype(imageId).toLatin1());
    request.request.setRawHeader("x-image-id", imageId.toLatin1());
    request.payload = *bytes;
    request.maxBodyBytes = kMaxUploadAnswerBytes;
    request.timeoutMs = m_options.cloudTimeoutMs;
    const std::shared_ptr<QNetworkAccessManager> manager = client();
    QCoro::Task<BoundedHttpReply> sending = sendBounded(manager, std::move(request));
    const BoundedHttpReply reply = co_await sending;
    co_return reply.isComplete() && (reply.status == 200 || reply.status == 201);
}

QCoro::Task<bool> ProductImagePeerService::downloadFromCloudOrigin(QString imageId, QString folder)
{
    const QString origin = resolvedCloudOriginUrl();
    // The id becomes part of an address and a file name: only a real image id may.
    if (origin.isEmpty() || !ProductImageFiles::isImageId(imageId))
        co_return false;
    BoundedHttpRequest request;
    request.request
            = cloudRequest(QUrl(origin + QStringLiteral("/uploads/product-images/") + imageId));
    request.maxBodyBytes = kMaxCloudImageBytes;
    request.timeoutMs = m_options.cloudTimeoutMs;
    const std::shared_ptr<QNetworkAccessManager> manager = client();
    QCoro::Task<BoundedHttpReply> sending = sendBounded(manager, std::move(request));
    const BoundedHttpReply reply = co_await sending;
    co_return reply.isComplete() && reply.status == 200
            && ProductImageFiles::storeVerified(folder, imageId, reply.body);
}

bool ProductImagePeerService::isDeviceImageUri(const std::optional<QString> &reference)
{
    return reference && reference->trimmed().toLower().startsWith(kDeviceImagePrefix);
}

std::optional<QString>
ProductImagePeerService::imageIdFromUri(const std::optional<QString> &reference)
{
    if (!isDeviceImageUri(reference))
        return std::nullopt;
    // Read as a URI would be: the host (in lower case) when there is one, else the path without
    // its leading "/". Parsed by hand, since a 64-character label is no valid DNS host name.
    const QString rest = reference->trimmed().mid(kDeviceImagePrefix.size());
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    const QString beforeQuery = end < 0 ? rest : rest.left(end);
    const qsizetype slash = beforeQuery.indexOf(u'/');
    QString candidate = (slash < 0 ? beforeQuery : beforeQuery.left(slash)).toLower();
    if (candidate.isEmpty())
        candidate = beforeQuery.mid(slash + 1);
    if (ProductImageFiles::isImageId(candidate))
        return candidate;
    return std::nullopt;
}

} // namespace korvane
