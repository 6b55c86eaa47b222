/*
 * Runs ProductImagePeerService over real sockets and checks what it serves to peers, which
 * announcements it hears, what it fetches and which local pictures it shares. node() builds a
 * service per loopback address and start() binds it; announcements then fill peers(), and a sync
 * reads the product rows, asks those peers and afterwards the cloud, and stores what it accepts in
 * the picture folder. The fixtures share the ports, the access token, the environment
 * configuration and the preferences between all services of a test. The workstation under test has
 * to start before its peers, or it misses their announcements, and services must be gone before
 * the database is torn down.
 */
#include "infrastructure/catalog/product_image_peer_service.h"

#include "config/environment_config.h"
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/database/database_fixture.h"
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

// The company of the tests that need no cloud account; the sync tests take the id their
// registration returns.
const QString kCompany = QStringLiteral("company-7f3a");

// Hashes the UTF-8 form of the text, which matters for prefixes with letters outside ASCII. The
// company id alone gives the scope of an announcement, prefix and id together give the peer token.
QString sha256Hex(const QString &text)
{
    return crypto::toHex(crypto::sha256(text.toUtf8()));
}

// Works the token out apart from the service, as the digest of prefix followed by company id, so a
// change of that formula on one side shows up as a refused request.
QByteArray tokenFor(const QString &companyId,
                    const QString &prefix = ProductImagePeerService::defaultPeerTokenPrefix())
{
    return sha256Hex(prefix + companyId).toLatin1();
}

// The name a picture must have for its bytes. Tests that want a mismatch take the id of one
// picture and store another under it.
QString idOf(const QByteArray &bytes, const char *extension = "png")
{
    return ProductImageFiles::imageIdFor(bytes, QString::fromLatin1(extension));
}

// One raw request on its own connection, so the path reaches the server exactly as written.
struct RawAnswer
{
    // Stays 0 when no connection was made or no answer came, which no expected status equals.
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
    // Both collects and decides: each call takes what has arrived and tells whether the answer is
    // whole. Before the blank line is there, only a closed connection ends the wait.
    const auto complete = [&] {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        const QByteArray head = received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // Without a stated length the head alone is enough, and the body holds whatever came with
        // it.
        if (at < 0)
            return true;
        // 15 is the length of "content-length:", so the number runs from there to the end of that
        // header line. The head was lower-cased because header names may come in either case.
        const qsizetype length
                = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // The head, the four bytes of the blank line that ends it, and the stated length. With the
        // head ending at 120 and a length of 500, the answer is whole at 624 bytes.
        return received.size() >= end + 4 + length;
    };
    test::waitUntil(complete, 5000);
    RawAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    answer.head = received.left(end);
    answer.body = received.mid(end + 4);
    // "HTTP/1.1 " is nine characters long, so the three after it are the status. An empty answer
    // gives 0.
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
        // The service wants shared ownership, but the gateway belongs to the database fixture, so
        // the deleter does nothing. This pointer must not be used after the fixture's TearDown.
        m_gatewayRef = std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {});
    }

    void TearDown() override
    {
        // The services go first and their pending events are run, since they may still hold the
        // gateway that the base class takes down next.
        services.clear();
        test::processEvents();
        LegacyDatabaseTest::TearDown();
    }

    ProductImagePeerService &node(const QString &address, bool ignoreLoopback = false)
    {
        ProductImagePeerOptions options;
        const bool self = address == u"127.0.0.1";
        options.bindAddress = QHostAddress(address);
        // Peers must answer on the one port that peerHttpPort names below, while no test sends an
        // HTTP request to the workstation under test.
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
        // Room for an 8 MiB picture to the sanitised double on a busy machine; the one stalled
        // download of the cloud test waits this out.
        options.cloudTimeoutMs = 8000;
        options.imagesFolder = homes.filePath(address + QStringLiteral("/product_images"));
        // Local pictures may be shared from these two folders only. The "picked" one has to stay
        // last, as the next line creates it through last().
        options.pictureFolders
                = { options.imagesFolder, homes.filePath(address + QStringLiteral("/picked")) };
        QDir().mkpath(options.pictureFolders.last());
        // Reads the member at each call, so a test can switch to another account by assigning
        // accessToken while the service runs.
        options.accessToken = [this] {
            return std::optional<QString>(accessToken);
        };
        services.push_back(std::make_unique<ProductImagePeerService>(options));
        return *services.back();
    }

    // Must give the same path as imagesFolder in node(), or pictures put here would not be found
    // by the service.
    QString folderOf(const QString &address) const
    {
        return homes.filePath(address + QStringLiteral("/product_images"));
    }

    // Does not compare name and bytes, so tests can plant a wrong picture under a good name. A
    // failed assertion leaves only this helper, not the test that called it.
    void putPicture(const QString &address, const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(folderOf(address));
        ASSERT_TRUE(test::writeFile(QDir(folderOf(address)).filePath(name), bytes));
    }

    // Writes the row straight through the gateway. This queues nothing for upload by itself: the
    // local picture test expects an empty outbox for rows the service leaves alone.
    void addProduct(const QString &id, const QString &imageUrl, int isDeleted = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = id;
        row["price"] = 10.0;
        row["quantity"] = 0;
        row["image_url"] = imageUrl;
        row["is_deleted"] = isDeleted;
        row["created_at"] = "2026-01-02T10:00:00.000";
        row["updated_at"] = "2026-01-02T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    // An announcement as a peer at `address` would send it.
    void announceAs(const QString &address, const QByteArray &datagram)
    {
        // A datagram names no address, so the sender's one is what tells peers apart. Binding to
        // `address` is what makes it appear to come from that workstation.
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(QHostAddress(address), 0));
        socket.writeDatagram(datagram, QHostAddress::LocalHost, ownDiscoveryPort);
        test::processEvents();
    }

    // The smallest announcement that is accepted: the right kind, the digest of the company id
    // instead of the id itself, and the port as a number.
    QByteArray announcement(const QString &companyId = kCompany) const
    {
        return "{\"kind\":\"korvane-product-images\",\"scope\":\"" + sha256Hex(companyId).toLatin1()
                + "\",\"port\":" + QByteArray::number(peerHttpPort) + "}";
    }

    // Waits up to 30 s and gives the number of pictures fetched, not the number of rows looked at.
    int sync(ProductImagePeerService &service)
    {
        return test::run(service.syncMissingImages(m_gatewayRef), 30000);
    }

    // Pictures still in transfer carry the ending .part, so an empty list means that no download
    // was left half done.
    QStringList leftovers(const QString &address) const
    {
        return QDir(folderOf(address)).entryList({ QStringLiteral("*.part") }, QDir::AllEntries);
    }

    // No test reaches the built-in cloud address; the cloud tests install the double's.
    ScopedEnvironmentConfig noCloud { [] {
        EnvironmentConfig config;
        config.apiBaseUrl = QString();
        return config;
    }() };
    test::TempDir homes;
    quint16 peerHttpPort = test::freeTcpPort();
    quint16 peerDiscoveryPort = test::freeUdpPort();
    quint16 ownDiscoveryPort = test::freeUdpPort();
    // Empty unless a test registers with the cloud double.
    QString accessToken;
    std::vector<std::unique_ptr<ProductImagePeerService>> services;
    // Fresh for each test, so a token prefix set in one does not reach the next.
    ScopedPreferences prefs { std::make_shared<InMemoryPreferences>() };

    std::shared_ptr<DbGateway> m_gatewayRef;
};

TEST_F(ProductImagePeerTest, ServesPicturesOnlyToRequestsWithTheCompanysToken)
{
    const QByteArray picture = pictureBytes();
    const QString id = idOf(picture);
    // Two files with well-formed names that must still not be served: plain text under its own
    // digest, and below a link to a real picture outside the folder.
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
    // A request with a wrong or absent token gets the same 404 as a picture that is not there, so
    // it learns nothing from the answer. 400 is kept for a single path segment that is no image
    // id, like README.txt. That is why "..%2F..%2Foutside.png", one segment while escaped, gives
    // 400, and "../outside.png", a different path, gives 404. Upper-case ids and header names are
    // accepted.
    const Case cases[] = {
        { "GET " + image + " HTTP/1.1\r\nHost: p\r\n" + token, 200 },
        { "GET /product-images/" + id.toUpper().toLatin1() + " HTTP/1.1\r\nHost: p\r\n" + token,
          200 },
        { "GET " + image + " HTTP/1.1\r\nHost: p\r\nX-Korvane-Peer-Token: " + tokenFor(kCompany)
                  + "\r\n",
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
    // The manifest goes by names alone, so the text and the link are listed although asking for
    // either gives 404. README.txt is not an image id and is left out. Both lists are sorted
    // because the order of the listing is not part of the check.
    QStringList expected { id, textId, linkedId };
    expected.sort();
    EXPECT_EQ(listed, expected);
}

// The prefix of the token is a setting; a workstation with its own prefix refuses the built-in one.
TEST_F(ProductImagePeerTest, ThePeerTokenFollowsThePrefixSetting)
{
    // Set before the service is built. The letters outside ASCII also check that both sides hash
    // the prefix as UTF-8.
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
    // Each datagram is wrong in one way: a port given as text, another company, another kind, a
    // port that is not the shared one, no JSON, an array instead of an object, and a kind with a
    // byte that is not valid UTF-8. Each has its own sender, so one taken by mistake shows its
    // address in peers().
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
    // Sent last, so once this peer is known the datagrams before it have been handled too. The
    // repeat checks that a peer is listed once.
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
    // An empty list gives nothing to wait for, so the events are simply run before it is checked.
    test::processEvents(10);
    EXPECT_TRUE(self.peers().isEmpty());
}

TEST_F(ProductImagePeerTest, BindFailureIsReportedAndTheNextStartBindsAgain)
{
    // Holds the port the service needs, so the first start must throw. Scope and folder are set
    // even then, and the same object can be started again once the port is free.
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

// The syncing workstation at 127.0.0.1, its peers at 127.0.0.2 and up, and the cloud double.
class ProductImageSyncTest : public ProductImagePeerTest
{
protected:
    void SetUp() override
    {
        ProductImagePeerTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString();
        EnvironmentConfig config;
        config.apiBaseUrl = cloud.baseUrl();
        // Laid over the configuration without a cloud that the base fixture installs. It is
        // optional because the address is known only after the double runs.
        withCloud.emplace(config);
        const test::CloudAccount account = test::registerOnCloud(
                cloud.origin(), QStringLiteral("kasa@market.test"), "1234567890");
        // Peers must be started with this id, since scope and token are both derived from it.
        company = account.companyId;
        accessToken = account.accessToken;
        ASSERT_FALSE(accessToken.isEmpty());
    }

    void TearDown() override
    {
        // Undone before the rest, so the inner configuration ends while the outer one is still in
        // place.
        withCloud.reset();
        ProductImagePeerTest::TearDown();
    }

    // Talks to the double's own control paths, apart from the API the service uses, so these calls
    // do not show among the requests counted for a picture.
    Json control(const QString &name, const Json &args)
    {
        return test::plainSend("POST",
                               cloud.origin() + QStringLiteral("/__control/") + name,
                               QByteArray::fromStdString(json::dump(args)),
                               { { "Content-Type", "application/json" } })
                .json();
    }

    // The requests the cloud received for a path.
    Json received(const QString &path)
    {
        return control(QStringLiteral("received"), [&] {
            Json args = Json::object();
            args["path"] = path;
            return args;
        }())["requests"];
    }

    // Makes the double give `answer` for the path; the object may set body, status and a fault
    // such as "stall".
    void script(const QString &path, const Json &answer)
    {
        Json args = answer;
        args["path"] = path;
        control(QStringLiteral("script"), args);
    }

    // Starts this workstation and then its peers, so it hears each peer announce itself.
    ProductImagePeerService &startAll(const QStringList &peerAddresses)
    {
        // Waits for each peer before starting the next, so that all of them are known when this
        // returns. The check is an EXPECT because ASSERT cannot be used in a function that returns
        // a value.
        ProductImagePeerService &self = node(QStringLiteral("127.0.0.1"));
        self.start(company);
        for (const QString &address : peerAddresses) {
            node(address).start(company);
            EXPECT_TRUE(test::waitUntil([&] {
                return self.peers().contains(QHostAddress(address));
            })) << address;
        }
        return self;
    }

    test::CloudDoubleProcess cloud;
    std::optional<ScopedEnvironmentConfig> withCloud;
    QString company;
};

TEST_F(ProductImageSyncTest, TakesEachPictureFromAPeerWhoseBytesMatchItsNameElseFromTheCloud)
{
    const QByteArray x = pictureBytes(1), y = pictureBytes(3), z = pictureBytes(5),
                     w = pictureBytes(6);
    const QString xId = idOf(x), yId = idOf(y), zId = idOf(z), wId = idOf(w);
    // The first peer holds wrong bytes under both names; the second the right ones of x.
    putPicture(QStringLiteral("127.0.0.2"), xId, pictureBytes(2));
    putPicture(QStringLiteral("127.0.0.2"), yId, pictureBytes(4));
    putPicture(QStringLiteral("127.0.0.3"), xId, x);
    // Held by a peer but wanted only by a deleted product, so it must not be fetched.
    putPicture(QStringLiteral("127.0.0.3"), wId, w);
    ProductImagePeerService &self
            = startAll({ QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3") });
    ASSERT_EQ(self.peers().size(), 2);
    putPicture(QStringLiteral("127.0.0.3"), yId, y);
    ASSERT_TRUE(test::run(services.back()->uploadToCloudOrigin(
            QDir(folderOf(QStringLiteral("127.0.0.3"))).filePath(yId), yId)));
    QFile::remove(QDir(folderOf(QStringLiteral("127.0.0.3"))).filePath(yId));

    addProduct(QStringLiteral("p1"), QStringLiteral("device-image://") + xId);
    // The same picture as p1 with the scheme in capitals: it is fetched and counted once.
    addProduct(QStringLiteral("p2"), QStringLiteral("DEVICE-IMAGE://") + xId);
    addProduct(QStringLiteral("p3"), QStringLiteral("device-image://") + yId);
    addProduct(QStringLiteral("p4"), QStringLiteral("device-image://") + zId);
    addProduct(QStringLiteral("p5"), QStringLiteral("device-image://") + wId, 1);

    // A sync asked for while one runs answers at once and fetches nothing twice.
    const auto first = test::start(self.syncMissingImages(m_gatewayRef));
    EXPECT_EQ(sync(self), 0);
    ASSERT_TRUE(test::finish(first, 30000));
    // x from the second peer and y from the cloud. z is held nowhere and w belongs to a deleted
    // product.
    EXPECT_EQ(first->value, 2);
    const QDir folder(folderOf(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(test::readFile(folder.filePath(xId)), x);
    EXPECT_EQ(test::readFile(folder.filePath(yId)), y);
    EXPECT_FALSE(folder.exists(zId));
    EXPECT_FALSE(folder.exists(wId));
    EXPECT_TRUE(leftovers(QStringLiteral("127.0.0.1")).isEmpty());

    // A picture that a peer could give is not asked of the cloud.
    EXPECT_TRUE(received(QStringLiteral("/uploads/product-images/") + xId).empty());
    // z, which nobody has, is asked for once, with the account's token and the peer token both in
    // the headers. Names are lower-cased for the comparison, values are not.
    const Json asked = received(QStringLiteral("/uploads/product-images/") + zId);
    ASSERT_EQ(asked.size(), 1u);
    QStringList headers;
    for (const Json &header : asked[0]["headers"])
        headers.append(header[0].get<QString>().toLower() + u'=' + header[1].get<QString>());
    EXPECT_TRUE(headers.contains(QStringLiteral("authorization=Bearer ") + accessToken));
    EXPECT_TRUE(headers.contains(QStringLiteral("x-korvane-peer-token=")
                                 + QString::fromLatin1(tokenFor(company))));
}

// Every answer is bounded: an oversized, cut-off, stalled or mislabelled picture is dropped and
// nothing appears under its name; a picture of exactly the cap is taken.
TEST_F(ProductImageSyncTest, PeerAnswersAreCappedAndBrokenTransfersLeaveNoFile)
{
    // One byte over the cap here and exactly the cap in `exact`, so both sides of the limit are
    // tried.
    const QByteArray big = test::pictureOfSize(ProductImagePeerService::kMaxPeerImageBytes + 1, 1);
    const QByteArray cut = pictureBytes(2), stalled = pictureBytes(3), text = "kasa defteri";
    const QByteArray exact = test::pictureOfSize(ProductImagePeerService::kMaxPeerImageBytes, 4);
    const QString bigId = idOf(big), cutId = idOf(cut), stalledId = idOf(stalled),
                  textId = idOf(text), exactId = idOf(exact);
    const QString listedOnlyByHugeManifest = idOf(pictureBytes(7));

    test::ScriptedHttpServer huge([&](const test::HttpRequest &) {
        // Well-formed JSON with a wanted id in front, so only its size can cause it to be dropped.
        // Each filler entry adds 71 bytes until the cap is passed.
        QByteArray manifest = "{\"images\":[\"" + listedOnlyByHugeManifest.toLatin1() + "\"";
        while (manifest.size() <= ProductImagePeerService::kMaxManifestBytes)
            manifest += ",\"" + QByteArray(64, 'f') + ".png\"";
        return test::HttpReply::of(manifest + "]}");
    });
    test::ScriptedHttpServer broken([&](const test::HttpRequest &request) {
        // The last part of the path picks the answer, so each picture has one fault of its own
        // while the manifest offers them all.
        const QString name = QString::fromLatin1(request.path()).section(u'/', -1);
        if (name == u"manifest") {
            Json images = Json::array();
            for (const QString &id : { bigId, cutId, stalledId, textId, exactId })
                images.push_back(id);
            Json manifest = Json::object();
            manifest["images"] = images;
            return test::HttpReply::of(QByteArray::fromStdString(json::dump(manifest)));
        }
        test::HttpReply reply;
        reply.contentType = "image/png";
        if (name == bigId)
            reply.body = big;
        // Half the bytes and then a closed connection; the stalled picture below also stops at
        // half but keeps the connection open, so only the 1000 ms limit from node() ends it.
        if (name == cutId)
            return test::HttpReply::of(cut).as(test::HttpReply::Mode::closeMidBody, cut.size() / 2);
        if (name == stalledId)
            return test::HttpReply::of(stalled).as(test::HttpReply::Mode::stallBody,
                                                   stalled.size() / 2);
        // The digest matches the name and the type says image/png, so this one can be refused only
        // for what its bytes are.
        if (name == textId)
            reply.body = text;
        if (name == exactId)
            reply.body = exact;
        return reply;
    });
    // Both stand on peerHttpPort, the port on which the service asks its peers. They do not
    // announce themselves, so the test does it for them below.
    ASSERT_TRUE(huge.listenOn(QHostAddress(QStringLiteral("127.0.0.4")), peerHttpPort));
    ASSERT_TRUE(broken.listenOn(QHostAddress(QStringLiteral("127.0.0.5")), peerHttpPort));
    ProductImagePeerService &self = startAll({});
    announceAs(QStringLiteral("127.0.0.4"), announcement(company));
    announceAs(QStringLiteral("127.0.0.5"), announcement(company));
    ASSERT_TRUE(test::waitUntil([&] { return self.peers().size() == 2; }));
    for (const QString &id : { bigId, cutId, stalledId, textId, exactId, listedOnlyByHugeManifest })
        addProduct(id.left(8), QStringLiteral("device-image://") + id);

    // Only `exact` counts. The others fail at the peer and the cloud has none of them.
    EXPECT_EQ(sync(self), 1);
    const QDir folder(folderOf(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList { exactId });
    EXPECT_EQ(test::readFile(folder.filePath(exactId)), exact);
    EXPECT_TRUE(leftovers(QStringLiteral("127.0.0.1")).isEmpty());
    // The huge manifest was dropped unread, so its picture was asked of the cloud.
    EXPECT_EQ(huge.countOf("/product-images/" + listedOnlyByHugeManifest.toLatin1()), 0);
    EXPECT_EQ(
            received(QStringLiteral("/uploads/product-images/") + listedOnlyByHugeManifest).size(),
            1u);
}

TEST_F(ProductImageSyncTest, CloudTransfersAreCappedCheckedAndKeptToTheCompany)
{
    ProductImagePeerService &self = startAll({});
    const QString shared = folderOf(QStringLiteral("127.0.0.1"));
    // Apart from the shared folder, so a file found here was really downloaded and is not the copy
    // that was uploaded.
    const QString downloads = homes.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    const auto download = [&](const QString &id) {
        return test::run(self.downloadFromCloudOrigin(id, downloads), 20000);
    };
    const auto upload = [&](const QString &path, const QString &id) {
        return test::run(self.uploadToCloudOrigin(path, id), 20000);
    };

    // Uploads: at most the cap, only from the shared folder, only under the bytes' own digest.
    const QByteArray exact = test::pictureOfSize(ProductImageFiles::kMaxImageBytes, 1);
    const QByteArray over = test::pictureOfSize(ProductImageFiles::kMaxImageBytes + 1, 2);
    putPicture(QStringLiteral("127.0.0.1"), idOf(exact), exact);
    putPicture(QStringLiteral("127.0.0.1"), idOf(over), over);
    const QString outside = homes.filePath(QStringLiteral("outside.png"));
    test::writeFile(outside, pictureBytes(3));
    // The name belongs to picture 4 and the bytes to picture 5, so the digest check must stop it.
    putPicture(QStringLiteral("127.0.0.1"), idOf(pictureBytes(4)), pictureBytes(5));
    EXPECT_FALSE(upload(QDir(shared).filePath(idOf(over)), idOf(over)));
    EXPECT_FALSE(upload(outside, idOf(pictureBytes(3))));
    EXPECT_FALSE(upload(QDir(shared).filePath(idOf(pictureBytes(4))), idOf(pictureBytes(4))));
    // All three were turned down before a request was sent.
    EXPECT_TRUE(received(QStringLiteral("/api/v1/products/image")).empty());
    EXPECT_TRUE(upload(QDir(shared).filePath(idOf(exact)), idOf(exact)));
    EXPECT_TRUE(upload(QDir(shared).filePath(idOf(exact)), idOf(exact))) << "a repeat is accepted";
    EXPECT_TRUE(download(idOf(exact)));
    EXPECT_EQ(test::readFile(QDir(downloads).filePath(idOf(exact))), exact);

    // Downloads: an answer over the cap, bytes of another picture, a stalled body, an id that is
    // no image id, a picture of another company.
    const QByteArray wanted = pictureBytes(6);
    const QString wantedId = idOf(wanted);
    const QString path = QStringLiteral("/uploads/product-images/") + wantedId;
    Json tooBig = Json::object();
    // One byte over the cap for cloud answers. Each scripted answer here is followed by one
    // download of the same id, so each fault is tried on its own.
    tooBig["body"] = std::string(ProductImagePeerService::kMaxCloudImageBytes + 1, 'a');
    script(path, tooBig);
    EXPECT_FALSE(download(wantedId));
    Json wrong = Json::object();
    wrong["body"] = "başka bir görsel";
    script(path, wrong);
    EXPECT_FALSE(download(wantedId));
    Json stall = Json::object();
    stall["status"] = 200;
    stall["body"] = std::string(4096, 'b');
    // The body stops and the connection stays open, so this download waits out the 8 s of
    // cloudTimeoutMs, well inside the 20 s the test allows.
    stall["fault"] = "stall";
    script(path, stall);
    EXPECT_FALSE(download(wantedId));
    EXPECT_FALSE(download(QStringLiteral("../../api/v1/company")));
    // Hidden files are counted too, so a temporary file under any name would show. Only the first,
    // good download is there.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList { idOf(exact) });

    // The running service picks this up through its token callback. The download must fail
    // although the folder still holds that picture from before.
    accessToken = test::registerOnCloud(
                          cloud.origin(), QStringLiteral("diger@market.test"), "9876543210")
                          .accessToken;
    EXPECT_FALSE(download(idOf(exact))) << "another company's picture";
}

TEST_F(ProductImageSyncTest, LocalPicturesBecomeSharedOnlyFromTheOwnPictureFolders)
{
    ProductImagePeerService &self = startAll({});
    const QString picked = homes.filePath(QStringLiteral("127.0.0.1/picked"));
    const QString shared = folderOf(QStringLiteral("127.0.0.1"));
    const QByteArray a = pictureBytes(1), bmp = pictureBytes(2, "BMP"), rel = pictureBytes(3);
    // The capital ending becomes "png" in the id, and the BMP below is stored under "jpg" with its
    // bytes unchanged.
    test::writeFile(picked + QStringLiteral("/a.PNG"), a);
    test::writeFile(picked + QStringLiteral("/b.bmp"), bmp);
    // Text with a picture's ending: it lies in the right folder but is no picture, so its row must
    // stay as it is.
    test::writeFile(picked + QStringLiteral("/notes.png"), "z raporu");
    test::writeFile(shared + QStringLiteral("/rel.png"), rel);
    QDir().mkpath(homes.filePath(QStringLiteral("outside")));
    const QString secret = homes.filePath(QStringLiteral("outside/secret.png"));
    test::writeFile(secret, pictureBytes(4));
    // The link lies in an allowed folder but its target does not, and the target decides.
    QFile::link(secret, picked + QStringLiteral("/link.png"));
    const QString deviceImage = QStringLiteral("device-image://") + idOf(pictureBytes(9));

    struct Row
    {
        const char *id;
        QString imageUrl;
        // The reference the row must hold afterwards, which also decides whether an outbox entry
        // is expected.
        QString expected; // empty: unchanged
        int isDeleted = 0;
    };
    const QString aRef = QStringLiteral("device-image://") + idOf(a, "png");
    // p1 to p5 change, the deleted p5 included: leading spaces are ignored and a path relative to
    // the shared folder's parent is found. The others keep their text: a web address, files
    // outside reached directly, through ".." or by the link, text, an absent file, and p13, which
    // is a device reference already.
    const Row rows[] = {
        { "p1", picked + QStringLiteral("/a.PNG"), aRef },
        { "p2", QStringLiteral("  ") + picked + QStringLiteral("/a.PNG"), aRef },
        { "p3",
          picked + QStringLiteral("/b.bmp"),
          QStringLiteral("device-image://") + idOf(bmp, "jpg") },
        { "p4",
          QStringLiteral("product_images/rel.png"),
          QStringLiteral("device-image://") + idOf(rel) },
        { "p5", picked + QStringLiteral("/a.PNG"), aRef, 1 },
        { "p6", QStringLiteral("HTTPS://cdn.example.com/a.png"), {} },
        { "p7", secret, {} },
        { "p8", QStringLiteral("/etc/passwd"), {} },
        { "p9", picked + QStringLiteral("/../outside/secret.png"), {} },
        { "p10", picked + QStringLiteral("/link.png"), {} },
        { "p11", picked + QStringLiteral("/notes.png"), {} },
        { "p12", picked + QStringLiteral("/gone.png"), {} },
        { "p13", deviceImage, {} },
        { "p14", QStringLiteral("../outside/secret.png"), {} },
    };
    for (const Row &row : rows)
        addProduct(QString::fromLatin1(row.id), row.imageUrl, row.isDeleted);
    int uploads = 0, accepted = 0;
    // Uploads go on after prepareLocalImages() returns, so their results are counted through the
    // signal. The counters are locals, which is why the test waits for all five before it ends.
    QObject::connect(
            &self, &ProductImagePeerService::uploadFinished, &self, [&](const QString &, bool ok) {
                ++uploads;
                accepted += ok ? 1 : 0;
            });

    self.prepareLocalImages(gateway);

    QStringList queued;
    for (const Row &row : rows) {
        const Rows stored = gateway.rawQuery(
                QStringLiteral("SELECT image_url FROM products WHERE id = ?"), { row.id });
        const QString now = json::text(stored.at(0), "image_url");
        EXPECT_EQ(now, row.expected.isEmpty() ? row.imageUrl : row.expected) << row.id;
        // A changed row leaves exactly one entry, holding the new reference and still marked as
        // not synced; an unchanged row leaves none.
        const Rows outbox = gateway.rawQuery(
                QStringLiteral("SELECT payload FROM sync_outbox_v4 WHERE entity_id = ?"),
                { row.id });
        EXPECT_EQ(outbox.size(), row.expected.isEmpty() ? 0u : 1u) << row.id;
        if (!outbox.empty()) {
            const Json payload = *json::parse(json::text(outbox[0], "payload").toUtf8());
            EXPECT_EQ(json::text(payload, "image_url"), row.expected);
            EXPECT_EQ(payload["is_synced"], 0);
            queued.append(QString::fromLatin1(row.id));
        }
    }
    EXPECT_EQ(queued.size(), 5);
    QStringList files = QDir(shared).entryList(QDir::Files);
    files.sort();
    // Three rows name a.PNG, but equal bytes give one id and so one file. rel.png stays beside its
    // copy, which makes four.
    QStringList expectedFiles { idOf(a), idOf(bmp, "jpg"), idOf(rel), QStringLiteral("rel.png") };
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(test::readFile(QDir(shared).filePath(idOf(bmp, "jpg"))), bmp);
    EXPECT_TRUE(QFileInfo::exists(picked + QStringLiteral("/a.PNG"))) << "the source stays";

    // One upload per changed row, not per file: the picture of p1, p2 and p5 is sent three times
    // and each time accepted.
    ASSERT_TRUE(test::waitUntil([&] { return uploads == 5; }, 20000));
    EXPECT_EQ(accepted, 5);
    const test::PlainReply stored = test::plainSend(
            "GET",
            cloud.origin() + QStringLiteral("/uploads/product-images/") + idOf(bmp, "jpg"),
            {},
            { { "Authorization", "Bearer " + accessToken.toLatin1() } });
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, bmp);
    EXPECT_EQ(received(QStringLiteral("/api/v1/products/image")).size(), 5u);
}

TEST_F(ProductImagePeerTest, WithoutAnApiBaseNothingGoesToTheCloud)
{
    ProductImagePeerService &self = node(QStringLiteral("127.0.0.1"));
    self.start(kCompany);
    const QByteArray picture = pictureBytes();
    // The picture is in place under its right name, so the upload below can fail only for want of
    // a cloud address.
    putPicture(QStringLiteral("127.0.0.1"), idOf(picture), picture);
    EXPECT_EQ(self.resolvedCloudOriginUrl(), QString());
    EXPECT_FALSE(test::run(self.uploadToCloudOrigin(
            QDir(folderOf(QStringLiteral("127.0.0.1"))).filePath(idOf(picture)), idOf(picture))));
    EXPECT_FALSE(test::run(self.downloadFromCloudOrigin(idOf(pictureBytes(2)),
                                                        folderOf(QStringLiteral("127.0.0.1")))));
    addProduct(QStringLiteral("p1"), QStringLiteral("device-image://") + idOf(pictureBytes(2)));
    EXPECT_EQ(sync(self), 0);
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
    // The scheme alone decides whether a reference is a device image; the id must be well formed
    // besides. Outer spaces and a line break are trimmed, capitals lowered, and a third slash or a
    // path after the id ignored. 63 digits, a path with ".." or an escaped line break still count
    // as device images but give no id.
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
    // Never started, and used for all cases: the origin follows the configuration in force at the
    // call, so nothing is kept from the case before.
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
