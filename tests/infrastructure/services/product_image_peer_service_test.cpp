#include "infrastructure/services/product_image_peer_service.h"

#include "config/environment_config.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/services/product_image_files.h"
#include "infrastructure/services/product_image_test_support.h"
#include "platform/crypto/digest.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/preferences.h"
#include "support/cloud_double_process.h"
#include "support/coro_test_support.h"
#include "support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

namespace korvane {
namespace {

using test::pictureBytes;

const QString kCompany = QStringLiteral("company-7f3a");

QString sha256Hex(const QString &text)
{
    return crypto::toHex(crypto::sha256(text.toUtf8()));
}

QByteArray tokenFor(const QString &companyId,
                    const QString &prefix = ProductImagePeerService::defaultPeerTokenPrefix())
{
    return sha256Hex(prefix + companyId).toLatin1();
}

QString idOf(const QByteArray &bytes, const char *extension = "png")
{
    return ProductImageFiles::imageIdFor(bytes, QString::fromLatin1(extension));
}

// One raw request on its own connection, so the path reaches the server exactly as written.
struct RawAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

RawAnswer rawRequest(quint16 port, const QByteArray &requestHead)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), port);
    if (!test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(requestHead + "Connection: close\r\n\r\n");
    QByteArray received;
    const auto complete = [&] {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        const QByteArray head = received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        if (at < 0)
            return true;
        const qsizetype length
                = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return received.size() >= end + 4 + length;
    };
    test::waitUntil(complete, 5000);
    RawAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    answer.head = received.left(end);
    answer.body = received.mid(end + 4);
    answer.status = received.mid(9, 3).toInt();
    return answer;
}

// Workstations on one machine: each service binds its own loopback address (127.0.0.1 for the
// one under test, 127.0.0.2 and up for its peers) so all share one HTTP port, as on a network.
class ProductImagePeerTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_gatewayRef = std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {});
    }

    void TearDown() override
    {
        services.clear();
        test::processEvents();
        LegacyDatabaseTest::TearDown();
    }

    ProductImagePeerService &node(const QString &address, bool ignoreLoopback = false)
    {
        ProductImagePeerOptions options;
        const bool self = address == u"127.0.0.1";
        options.bindAddress = QHostAddress(address);
        options.httpPort = self ? 0 : peerHttpPort;
        options.discoveryPort = self ? ownDiscoveryPort : peerDiscoveryPort;
        options.announceAddress
                = QHostAddress(self ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1"));
        options.announcePort = self ? peerDiscoveryPort : ownDiscoveryPort;
        options.peerHttpPort = peerHttpPort;
        options.ignoreLoopbackPeers = ignoreLoopback;
        options.peerWaitMs = 50;
        options.peerImageTimeoutMs = 1000;
        options.manifestTimeoutMs = 1000;
        options.cloudTimeoutMs = 2000;
        options.imagesFolder = homes.filePath(address + QStringLiteral("/product_images"));
        options.pictureFolders
                = { options.imagesFolder, homes.filePath(address + QStringLiteral("/picked")) };
        QDir().mkpath(options.pictureFolders.last());
        options.accessToken = [this] {
            return std::optional<QString>(accessToken);
        };
        services.push_back(std::make_unique<ProductImagePeerService>(options));
        return *services.back();
    }

    QString folderOf(const QString &address) const
    {
        return homes.filePath(address + QStringLiteral("/product_images"));
    }

    void putPicture(const QString &address, const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(folderOf(address));
        ASSERT_TRUE(test::writeFile(QDir(folderOf(address)).filePath(name), bytes));
    }

    void addProduct(const QString &id, const QString &imageUrl, int isDeleted = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = id;
        row["price"] = 10.0;
        row["image_url"] = imageUrl;
        row["is_deleted"] = isDeleted;
        row["created_at"] = "2026-01-02T10:00:00.000";
        row["updated_at"] = "2026-01-02T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    // An announcement as a peer at `address` would send it.
    void announceAs(const QString &address, const QByteArray &datagram)
    {
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(QHostAddress(address), 0));
        socket.writeDatagram(datagram, QHostAddress::LocalHost, ownDiscoveryPort);
        test::processEvents();
    }

    QByteArray announcement(const QString &companyId = kCompany) const
    {
        return "{\"kind\":\"korvane-product-images\",\"scope\":\"" + sha256Hex(companyId).toLatin1()
                + "\",\"port\":" + QByteArray::number(peerHttpPort) + "}";
    }

    int sync(ProductImagePeerService &service)
    {
        return test::run(service.syncMissingImages(m_gatewayRef), 30000);
    }

    QStringList leftovers(const QString &address) const
    {
        return QDir(folderOf(address)).entryList({ QStringLiteral("*.part") }, QDir::AllEntries);
    }

    test::TempDir homes;
    quint16 peerHttpPort = test::freeTcpPort();
    quint16 peerDiscoveryPort = test::freeUdpPort();
    quint16 ownDiscoveryPort = test::freeUdpPort();
    QString accessToken;
    std::vector<std::unique_ptr<ProductImagePeerService>> services;
    ScopedPreferences prefs { std::make_shared<InMemoryPreferences>() };

private:
    std::shared_ptr<DbGateway> m_gatewayRef;
};

TEST_F(ProductImagePeerTest, ServesPicturesOnlyToRequestsWithTheCompanysToken)
{
    const QByteArray picture = pictureBytes();
    const QString id = idOf(picture);
    const QString textId = idOf("yazarkasa notu");
    const QString linkedId = idOf(pictureBytes(9));
    putPicture(QStringLiteral("127.0.0.2"), id, picture);
    putPicture(QStringLiteral("127.0.0.2"), textId, "yazarkasa notu");
    putPicture(QStringLiteral("127.0.0.2"), QStringLiteral("README.txt"), "x");
    ASSERT_TRUE(test::writeFile(homes.filePath(QStringLiteral("outside.png")), pictureBytes(9)));
    QFile::link(homes.filePath(QStringLiteral("outside.png")),
                QDir(folderOf(QStringLiteral("127.0.0.2"))).filePath(linkedId));
    ProductImagePeerService &peer = node(QStringLiteral("127.0.0.2"));
    peer.start(kCompany);

    const QByteArray token = "x-korvane-peer-token: " + tokenFor(kCompany) + "\r\n";
    const QByteArray image = "/product-images/" + id.toLatin1();
    struct Case
    {
        QByteArray head;
        int status;
    };
    const Case cases[] = {
        { "GET " + image + " HTTP/1.1\r\nHost: p\r\n" + token, 200 },
        { "GET /product-images/" + id.toUpper().toLatin1() + " HTTP/1.1\r\nHost: p\r\n" + token,
          200 },
        { "GET " + image + " HTTP/1.1\r\nHost: p\r\n", 404 },
        { "GET " + image + " HTTP/1.1\r\nHost: p\r\nx-korvane-peer-token: "
                  + tokenFor(QStringLiteral("other")) + "\r\n",
          404 },
        { "POST " + image + " HTTP/1.1\r\nHost: p\r\nContent-Length: 0\r\n" + token, 404 },
        { "GET /product-images/" + idOf(pictureBytes(5)).toLatin1() + " HTTP/1.1\r\nHost: p\r\n"
                  + token,
          404 },
        { "GET /product-images/" + textId.toLatin1() + " HTTP/1.1\r\nHost: p\r\n" + token, 404 },
        { "GET /product-images/" + linkedId.toLatin1() + " HTTP/1.1\r\nHost: p\r\n" + token, 404 },
        { "GET /product-images/README.txt HTTP/1.1\r\nHost: p\r\n" + token, 400 },
        { "GET /product-images/..%2F..%2Foutside.png HTTP/1.1\r\nHost: p\r\n" + token, 400 },
        { "GET /product-images/../outside.png HTTP/1.1\r\nHost: p\r\n" + token, 404 },
        { "GET /product-images/a/" + id.toLatin1() + " HTTP/1.1\r\nHost: p\r\n" + token, 404 },
        { "GET /other HTTP/1.1\r\nHost: p\r\n" + token, 404 },
        { "GET /product-images/manifest HTTP/1.1\r\nHost: p\r\n", 404 },
    };
    for (const Case &c : cases) {
        const RawAnswer answer = rawRequest(peerHttpPort, c.head);
        EXPECT_EQ(answer.status, c.status) << c.head.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(answer.body, picture);
            EXPECT_TRUE(answer.head.toLower().contains("content-type: image/png"));
            const QByteArray length = "content-length: " + QByteArray::number(picture.size());
            EXPECT_TRUE(answer.head.toLower().contains(length));
        }
    }

    const RawAnswer manifest = rawRequest(
            peerHttpPort, "GET /product-images/MANIFEST HTTP/1.1\r\nHost: p\r\n" + token);
    EXPECT_EQ(manifest.status, 200);
    EXPECT_TRUE(manifest.head.toLower().contains("content-type: application/json; charset=utf-8"));
    QStringList listed;
    const Json listing = json::parse(manifest.body).value_or(Json::object());
    for (const Json &name : listing.value("images", Json::array()))
        listed.append(name.get<QString>());
    listed.sort();
    QStringList expected { id, textId, linkedId };
    expected.sort();
    EXPECT_EQ(listed, expected);
}

// The prefix of the token is a setting; a workstation with its own prefix refuses the built-in one.
TEST_F(ProductImagePeerTest, ThePeerTokenFollowsThePrefixSetting)
{
    Preferences::instance().setString(ProductImagePeerService::kPeerTokenPrefixKey,
                                      QStringLiteral("dükkan-özel:"));
    ProductImagePeerService &peer = node(QStringLiteral("127.0.0.2"));
    peer.start(kCompany);
    const QByteArray path = "GET /product-images/manifest HTTP/1.1\r\nHost: p\r\n";
    EXPECT_EQ(
            rawRequest(peerHttpPort, path + "x-korvane-peer-token: " + tokenFor(kCompany) + "\r\n")
                    .status,
            404);
    EXPECT_EQ(rawRequest(peerHttpPort,
                         path + "x-korvane-peer-token: "
                                 + tokenFor(kCompany, QStringLiteral("dükkan-özel:")) + "\r\n")
                      .status,
              200);
}

TEST_F(ProductImagePeerTest, HearsOnlyAnnouncementsOfItsOwnCompanyAndKind)
{
    ProductImagePeerService &self = node(QStringLiteral("127.0.0.1"));
    self.start(kCompany);
    const QByteArray scope = sha256Hex(kCompany).toLatin1();
    const QByteArray port = QByteArray::number(peerHttpPort);
    const std::pair<QString, QByteArray> ignored[] = {
        { QStringLiteral("127.0.0.11"),
          "{\"kind\":\"korvane-product-images\",\"scope\":\"" + scope + "\",\"port\":\"" + port
                  + "\"}" },
        { QStringLiteral("127.0.0.12"), announcement(QStringLiteral("another-company")) },
        { QStringLiteral("127.0.0.13"),
          "{\"kind\":\"korvane-printers\",\"scope\":\"" + scope + "\",\"port\":" + port + "}" },
        { QStringLiteral("127.0.0.14"),
          "{\"kind\":\"korvane-product-images\",\"scope\":\"" + scope + "\",\"port\":1}" },
        { QStringLiteral("127.0.0.15"), "not json" },
        { QStringLiteral("127.0.0.16"), "[\"korvane-product-images\"]" },
        { QStringLiteral("127.0.0.17"),
          "{\"kind\":\"korvane-product-images\xff\",\"scope\":\"" + scope + "\",\"port\":" + port
                  + "}" },
    };
    for (const auto &[address, datagram] : ignored)
        announceAs(address, datagram);
    announceAs(QStringLiteral("127.0.0.20"), announcement());
    announceAs(QStringLiteral("127.0.0.20"), announcement());
    ASSERT_TRUE(test::waitUntil([&] { return !self.peers().isEmpty(); }));
    test::processEvents();
    EXPECT_EQ(self.peers(), QList<QHostAddress> { QHostAddress(QStringLiteral("127.0.0.20")) });

    // Another company forgets the peers of the first.
    self.start(QStringLiteral("another-company"));
    EXPECT_TRUE(self.peers().isEmpty());
}

TEST_F(ProductImagePeerTest, LoopbackAnnouncementsAreIgnoredUnlessAllowed)
{
    ProductImagePeerService &self = node(QStringLiteral("127.0.0.1"), true);
    self.start(kCompany);
    announceAs(QStringLiteral("127.0.0.20"), announcement());
    test::processEvents(10);
    EXPECT_TRUE(self.peers().isEmpty());
}

TEST_F(ProductImagePeerTest, BindFailureIsReportedAndTheNextStartBindsAgain)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(QStringLiteral("127.0.0.2")), peerHttpPort));
    ProductImagePeerService &peer = node(QStringLiteral("127.0.0.2"));
    EXPECT_THROW(peer.start(kCompany), ProductImagePeerBindError);
    EXPECT_EQ(peer.scope(), sha256Hex(kCompany));
    EXPECT_FALSE(peer.imagesFolder().isEmpty());
    squatter.close();
    peer.start(kCompany);
    EXPECT_EQ(peer.httpPort(), peerHttpPort);
    EXPECT_NE(peer.discoveryPort(), 0);
}

TEST(ProductImageReferenceTest, DeviceImageReferences)
{
    const QString id = QString(64, u'c') + QStringLiteral(".webp");
    struct Case
    {
        std::optional<QString> reference;
        bool deviceImage;
        std::optional<QString> imageId;
    };
    const Case cases[] = {
        { QStringLiteral("device-image://") + id, true, id },
        { QStringLiteral("  DEVICE-IMAGE://") + id + QStringLiteral("  "), true, id },
        { QStringLiteral("device-image://") + id.toUpper(), true, id },
        { QStringLiteral("device-image:///") + id, true, id },
        { QStringLiteral("device-image://") + QString(63, u'c') + QStringLiteral(".webp"),
          true,
          std::nullopt },
        { QStringLiteral("device-image://../../etc/passwd"), true, std::nullopt },
        { QStringLiteral("device-image://") + id + QStringLiteral("/x"), true, id },
        { QStringLiteral("device-image://") + id + QStringLiteral("\n"), true, id },
        { QStringLiteral("device-image://") + id + QStringLiteral("%0a"), true, std::nullopt },
        { QStringLiteral("https://cdn/") + id, false, std::nullopt },
        { QStringLiteral("/home/kasa/") + id, false, std::nullopt },
        { std::nullopt, false, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProductImagePeerService::isDeviceImageUri(c.reference), c.deviceImage)
                << c.reference.value_or(QStringLiteral("(none)"));
        EXPECT_EQ(ProductImagePeerService::imageIdFromUri(c.reference), c.imageId)
                << c.reference.value_or(QStringLiteral("(none)"));
    }
}

TEST(ProductImageOriginTest, CloudOriginIsSchemeHostAndPortOfTheApiBase)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("https://api.example.com/api/v1"),
          QStringLiteral("https://api.example.com") },
        { QStringLiteral(" http://10.0.0.5:8080/api/v1/ "),
          QStringLiteral("http://10.0.0.5:8080") },
        { QString(), QString() },
        { QStringLiteral("not a url"), QString() },
    };
    ProductImagePeerService service;
    for (const auto &[base, origin] : cases) {
        EnvironmentConfig config;
        config.apiBaseUrl = base;
        const ScopedEnvironmentConfig scoped(config);
        EXPECT_EQ(service.resolvedCloudOriginUrl(), origin) << base;
    }
}

} // namespace
} // namespace korvane
