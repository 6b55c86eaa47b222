/*
 * Checks the product image store: what an upload must satisfy and who may download the result. An
 * image is named after the SHA-256 of its bytes, so name and content can be checked against each
 * other. Requests go through `plainSend` with their headers spelled out, and the fixture's client
 * serves to create the accounts and their tokens.
 */
#include "cloud_double_client.h"

#include "infrastructure/services/product_image_test_support.h"
#include "platform/crypto/digest.h"

namespace korvane::test {
namespace {

using ProductImagesTest = CloudDoubleTest;

QString imageId(const QByteArray &bytes)
{
    return crypto::toHex(crypto::sha256(bytes)) + QStringLiteral(".png");
}

TEST_F(ProductImagesTest, UploadsAreCheckedAndDownloadsStayWithTheCompany)
{
    const Account owner = registerAndLogin("resim@example.com", "Resim Market", "1111111111");
    const QString upload = cloud().origin() + QStringLiteral("/api/v1/products/image");
    const QByteArray bearer = "Bearer " + owner.accessToken.toLatin1();
    const QByteArray picture = pictureBytes();
    const QByteArray id = imageId(picture).toLatin1();
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    // The order matters: the cases below pick entries by index, and the failure message prints the
    // last one, the image id.
    const Headers good { { "Authorization", bearer },
                         { "Content-Type", "image/png" },
                         { "x-image-id", id } };

    struct Case
    {
        Headers headers;
        QByteArray body;
        int status;
    };
    // One byte over 10 MiB: 10 * 1024 * 1024 + 1 = 10485761.
    const QByteArray tooBig(10 * 1024 * 1024 + 1, 'a');
    // In order: no token, an id that climbs out of its folder, an id with a trailing newline,
    // another picture's bytes under this id, an empty body, a wrong content type, and too many
    // bytes. The oversized body gets its own matching id, so a wrong hash cannot be the reason for
    // its refusal.
    const Case refused[] = {
        { { { "Content-Type", "image/png" }, { "x-image-id", id } }, picture, 401 },
        { { good[0], good[1], { "x-image-id", "../" + id } }, picture, 400 },
        { { good[0], good[1], { "x-image-id", id + "\n" } }, picture, 400 },
        { good, pictureBytes(2), 400 },
        { good, {}, 400 },
        { { good[0], { "Content-Type", "text/plain" }, good[2] }, picture, 415 },
        { { good[0], good[1], { "x-image-id", imageId(tooBig).toLatin1() } }, tooBig, 413 },
    };
    for (const Case &c : refused)
        EXPECT_EQ(plainSend("POST", upload, c.body, c.headers).status, c.status)
                << c.headers.last().second.toStdString();

    // 201 means newly stored, so none of the refused uploads above left the picture behind. The
    // identical repeat gives 200.
    EXPECT_EQ(plainSend("POST", upload, picture, good).status, 201);
    EXPECT_EQ(plainSend("POST", upload, picture, good).status, 200);

    const QString download = cloud().origin() + QStringLiteral("/uploads/product-images/")
            + QString::fromLatin1(id);
    const PlainReply own = plainSend("GET", download, {}, { { "Authorization", bearer } });
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.body, picture);
    EXPECT_EQ(plainSend("GET", download).status, 401);
    // A well-formed name that was not uploaded.
    EXPECT_EQ(plainSend("GET",
                        cloud().origin() + QStringLiteral("/uploads/product-images/")
                                + imageId(pictureBytes(3)),
                        {},
                        { { "Authorization", bearer } })
                      .status,
              404);

    // A valid token of another company gets the same 404 as an image that does not exist, so the
    // answer does not reveal that the picture is there.
    const Account other = registerAndLogin("diger@example.com", "Diğer Market", "2222222222");
    EXPECT_EQ(plainSend("GET",
                        download,
                        {},
                        { { "Authorization", "Bearer " + other.accessToken.toLatin1() } })
                      .status,
              404);
}

} // namespace
} // namespace korvane::test
