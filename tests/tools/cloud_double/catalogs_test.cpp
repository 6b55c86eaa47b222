#include "cloud_double_client.h"

#include "infrastructure/services/product_image_test_support.h"
#include "platform/crypto/digest.h"

#include <QTemporaryDir>

namespace korvane::test {
namespace {

using CatalogsTest = CloudDoubleTest;

// The description follows the offered file; the file itself goes only to a signed-in caller that
// asks for a zip, streamed whole and again on the same terms.
TEST_F(CatalogsTest, OffersAndStreamsTheReadyCatalogue)
{
    registerAndLogin("katalog@example.com", "Katalog Market", "1111111111");
    EXPECT_EQ(client->get(QStringLiteral("/catalogs/ready")).json(), (Json { { "available", false } }));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hazir.zip"));
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    client->control(QStringLiteral("catalogs/ready"),
                    Json { { "file", path }, { "product_count", 15173 }, { "metadata", Json { { "sizeBytes", nullptr } } } });
    const Json described = client->get(QStringLiteral("/catalogs/ready")).json();
    EXPECT_EQ(described["available"], true);
    EXPECT_TRUE(described["sizeBytes"].is_null()) << "a replaced key";
    EXPECT_EQ(described["productCount"], 15173);
    EXPECT_EQ(described["sha256"].get<QString>(), crypto::toHex(crypto::sha256(bytes)));

    const QString download = cloud().baseUrl() + QStringLiteral("/catalogs/ready/download");
    const QByteArray bearer = "Bearer " + client->token.toLatin1();
    EXPECT_EQ(plainSend("GET", download, {}, { { "Accept", "application/zip" } }).status, 401);
    EXPECT_EQ(plainSend("GET", download, {}, { { "Authorization", bearer } }).status, 406);
    for (int round = 0; round < 2; ++round) {
        const PlainReply got = plainSend("GET", download, {},
                                         { { "Authorization", bearer }, { "Accept", "application/zip" } });
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.body == bytes) << got.body.size();
    }
}

} // namespace
} // namespace korvane::test
