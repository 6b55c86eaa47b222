/*
 * Checks which files count as product pictures, where they may be read from, and how they are
 * written and named. Reading is confined to two folders and to content that decodes, whatever the
 * file is called. Three ways of storing differ in their rule: one replaces through a ".part" file,
 * one refuses any name already taken, and one also demands that the bytes match the digest in
 * their name. The fixture lays out the two picture folders beside others that must stay out of
 * reach, and the naming and decoding tests run without it.
 */
#include "infrastructure/catalog/product_image_files.h"

#include "infrastructure/services/product_image_test_support.h"
#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

namespace korvane {
namespace {

using test::pictureBytes;

class ProductImageFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two folders are the program's own. The other two are decoys: "product_images_extra"
        // begins with the same text as the shared folder, and "elsewhere" holds the targets of the
        // links.
        QDir(root.path()).mkpath(QStringLiteral("support/product_images"));
        QDir(root.path()).mkpath(QStringLiteral("documents/product_images"));
        QDir(root.path()).mkpath(QStringLiteral("support/product_images_extra"));
        QDir(root.path()).mkpath(QStringLiteral("elsewhere"));
        shared = root.filePath(QStringLiteral("support/product_images"));
        picked = root.filePath(QStringLiteral("documents/product_images"));
    }

    QString put(const QString &relative, const QByteArray &bytes)
    {
        const QString path = root.filePath(relative);
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }

    test::TempDir root;
    QString shared;
    QString picked;
};

// Every way a path from a product row or another machine could point at a file that is not one
// of our pictures, and the two folders it may point into.
TEST_F(ProductImageFilesTest, ReadsOnlyDecodablePicturesInsideTheOwnFolders)
{
    const QByteArray picture = pictureBytes();
    put(QStringLiteral("support/product_images/a.png"), picture);
    put(QStringLiteral("documents/product_images/b.jpg"), pictureBytes(2, "JPEG"));
    put(QStringLiteral("elsewhere/outside.png"), picture);
    // This path starts with the shared folder's path as text, so a plain prefix comparison would
    // accept it; whole path components have to match.
    put(QStringLiteral("support/product_images_extra/prefix.png"), picture);
    // The name promises a PNG, but the content decides.
    put(QStringLiteral("support/product_images/notes.png"), "kasa şifresi: 1234\n");
    put(QStringLiteral("support/product_images/vector.png"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    QFile::link(root.filePath(QStringLiteral("elsewhere/outside.png")),
                root.filePath(QStringLiteral("support/product_images/link.png")));
    // Here the link is a folder in the middle of the path, so looking at the last component alone
    // would miss it.
    QFile::link(root.filePath(QStringLiteral("elsewhere")),
                root.filePath(QStringLiteral("support/product_images/folder-link")));
    QByteArray big = picture;
    // The padding brings the file to exactly one byte over the limit: size + (limit - size + 1) =
    // limit + 1. The picture data in front is intact, so only the size rules it out.
    big.append(QByteArray(ProductImageFiles::kMaxImageBytes - big.size() + 1, '\0'));
    put(QStringLiteral("support/product_images/big.png"), big);

    struct Case
    {
        QString path;
        bool readable;
    };
    const QString s = shared + u'/';
    const Case cases[] = {
        { s + QStringLiteral("a.png"), true },
        { picked + QStringLiteral("/b.jpg"), true },
        { s + QStringLiteral("../../elsewhere/outside.png"), false },
        { root.filePath(QStringLiteral("elsewhere/outside.png")), false },
        { root.filePath(QStringLiteral("support/product_images_extra/prefix.png")), false },
        { s + QStringLiteral("notes.png"), false },
        { s + QStringLiteral("vector.png"), false },
        { s + QStringLiteral("link.png"), false },
        { s + QStringLiteral("folder-link/outside.png"), false },
        { s + QStringLiteral("big.png"), false },
        { s + QStringLiteral("absent.png"), false },
        { shared, false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("/proc/self/environ"), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProductImageFiles::readPicture(c.path, { shared, picked }).has_value(),
                  c.readable)
                << c.path;
    // The bytes come back exactly as stored, not decoded and encoded again.
    EXPECT_EQ(ProductImageFiles::readPicture(s + QStringLiteral("a.png"), { shared, picked }),
              picture);
}

TEST_F(ProductImageFilesTest, StoresUnderTheFinalNameOnlyWhenTheWriteCompleted)
{
    const QByteArray picture = pictureBytes();
    // The name is derived from the bytes and the extension, so different pictures get different
    // names in this folder.
    const QString id = ProductImageFiles::imageIdFor(picture, QStringLiteral("png"));
    const QDir folder(shared);

    EXPECT_TRUE(ProductImageFiles::storeAtomically(shared, id, picture));
    EXPECT_EQ(test::readFile(folder.filePath(id)), picture);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(id + QStringLiteral(".part"))));

    // The ".part" name cannot be written: nothing appears and a stored file stays as it was.
    const QString other = ProductImageFiles::imageIdFor(pictureBytes(2), QStringLiteral("png"));
    // A folder under the ".part" name makes the write fail, since a folder cannot be opened as a
    // file for writing.
    ASSERT_TRUE(folder.mkdir(other + QStringLiteral(".part")));
    EXPECT_FALSE(ProductImageFiles::storeAtomically(shared, other, pictureBytes(2)));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(other)));
    // The same obstacle next to a stored picture: the final name is touched only after the ".part"
    // file is complete, so the old bytes must survive the failed write.
    ASSERT_TRUE(folder.mkdir(id + QStringLiteral(".part")));
    EXPECT_FALSE(ProductImageFiles::storeAtomically(shared, id, "something else"));
    EXPECT_EQ(test::readFile(folder.filePath(id)), picture);

    // A link planted under the ".part" name is replaced, never written through.
    const QString victim = put(QStringLiteral("elsewhere/victim.txt"), "untouched");
    const QString third = ProductImageFiles::imageIdFor(pictureBytes(3), QStringLiteral("png"));
    QFile::link(victim, folder.filePath(third + QStringLiteral(".part")));
    EXPECT_TRUE(ProductImageFiles::storeAtomically(shared, third, pictureBytes(3)));
    EXPECT_EQ(test::readFile(victim), QByteArray("untouched"));
    // Had the link been kept and renamed, the final name would now be a link to the victim; it has
    // to be a file of its own.
    EXPECT_FALSE(QFileInfo(folder.filePath(third)).isSymLink());

    for (const QString &name : { QStringLiteral("../escape.png"),
                                 QStringLiteral(".."),
                                 QStringLiteral("a/b.png"),
                                 QString() })
        EXPECT_FALSE(ProductImageFiles::storeAtomically(shared, name, picture)) << name;
    // "../escape.png" would land one level above the shared folder, so that is where a leak would
    // show.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("support/escape.png"))));
}

// A run's pictures are written as new files only: nothing that already stands under the name,
// a planted link included, is written through or changed.
TEST_F(ProductImageFilesTest, StoresARunsPicturesOnlyAsNewFiles)
{
    const QByteArray picture = pictureBytes();
    const QDir folder(shared);
    EXPECT_TRUE(ProductImageFiles::storeNew(shared, QStringLiteral("8690000000001.jpg"), picture));
    // The second call fails because the name is taken, and the first picture keeps its bytes.
    EXPECT_FALSE(ProductImageFiles::storeNew(shared, QStringLiteral("8690000000001.jpg"), "other"));
    EXPECT_EQ(test::readFile(folder.filePath(QStringLiteral("8690000000001.jpg"))), picture);

    const QString victim = put(QStringLiteral("elsewhere/victim.txt"), "untouched");
    QFile::link(victim, folder.filePath(QStringLiteral("linked.jpg")));
    // A link already occupies the name, so the call fails. This differs from storeAtomically,
    // which replaces a link found under its ".part" name.
    EXPECT_FALSE(ProductImageFiles::storeNew(shared, QStringLiteral("linked.jpg"), picture));
    EXPECT_EQ(test::readFile(victim), QByteArray("untouched"));

    for (const QString &name : { QStringLiteral("../escape.png"), QStringLiteral(".."), QString() })
        EXPECT_FALSE(ProductImageFiles::storeNew(shared, name, picture)) << name;
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("support/escape.png"))));
    EXPECT_TRUE(ProductImageFiles::syncStored(shared, { folder.filePath(QStringLiteral("8690000000001.jpg")) }));
}

TEST_F(ProductImageFilesTest, StoresReceivedBytesOnlyUnderTheirOwnDigestAndWhenTheyDecode)
{
    const QByteArray picture = pictureBytes();
    const QString id = ProductImageFiles::imageIdFor(picture, QStringLiteral("png"));
    const QByteArray text = "not a picture";
    const QString textId = ProductImageFiles::imageIdFor(text, QStringLiteral("png"));

    // Each refusal breaks one rule: bytes that belong to another digest, a matching digest over
    // bytes that are no picture, and the right bytes under an upper-case name.
    EXPECT_FALSE(ProductImageFiles::storeVerified(shared, id, pictureBytes(2)));
    EXPECT_FALSE(ProductImageFiles::storeVerified(shared, textId, text));
    EXPECT_FALSE(ProductImageFiles::storeVerified(shared, id.toUpper(), picture));
    // The check comes before the successful store, so it proves that the refused calls left
    // nothing behind.
    EXPECT_TRUE(QDir(shared).isEmpty());
    EXPECT_TRUE(ProductImageFiles::storeVerified(shared, id, picture));
    EXPECT_EQ(test::readFile(QDir(shared).filePath(id)), picture);
}

// A picture of `size` in `format`, its colours varied so the compressed data is not trivial.
QByteArray encodedPicture(QSize size, const char *format, QImage::Format pixels = QImage::Format_RGB32,
                          bool progressive = false)
{
    QImage image(size, pixels);
    // Hue and brightness change with both coordinates. At x = 10, y = 5 the hue is (70 + 15) % 360
    // = 85 and the brightness 40 + (10 ^ 5) % 200 = 55; brightness stays within 40 to 239.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x * 7 + y * 3) % 360, 160, 40 + (x ^ y) % 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The progressive setting has to be made before write, which encodes the whole picture.
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// What counts as a picture, for damaged files too and for pictures above the decoder's
// allocation limit, whose full decode Qt refuses.
TEST(ProductImageDecodeTest, DecodesAsImageVerdicts)
{
    const QByteArray jpeg = encodedPicture({ 64, 48 }, "JPEG");
    // Forty bytes in the middle are overwritten while the length, the header and the end stay. The
    // verdict expected below is still a picture, whereas a file with its second half missing is
    // refused.
    QByteArray garbled = jpeg;
    for (qsizetype i = garbled.size() / 2; i < garbled.size() / 2 + 40; ++i)
        garbled[i] = char(0xFF);
    QByteArray noFrame = jpeg;
    // Swaps the baseline frame marker for the one that announces arithmetic coding and leaves the
    // rest as it was; the case below expects this to count as a picture.
    noFrame.replace(QByteArray("\xFF\xC0", 2), QByteArray("\xFF\xC9", 2));
    QByteArray zeroWidth = jpeg;
    const qsizetype frame = zeroWidth.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // From the frame marker, two bytes of marker, two of length, one of precision and two of
    // height come before the width, which therefore sits at offsets 7 and 8.
    zeroWidth[frame + 7] = 0;
    zeroWidth[frame + 8] = 0;
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool picture;
    };
    // "header only" stops right before the start-of-scan marker, so the dimensions are present but
    // no pixel data; "start only" keeps just the two-byte opening marker.
    const Case cases[] = {
        { "png", encodedPicture({ 64, 48 }, "PNG"), true },
        { "jpeg", jpeg, true },
        { "grey jpeg", encodedPicture({ 64, 48 }, "JPEG", QImage::Format_Grayscale8), true },
        { "progressive jpeg", encodedPicture({ 64, 48 }, "JPEG", QImage::Format_RGB32, true), true },
        { "jpeg cut in half", jpeg.left(jpeg.size() / 2), false },
        { "jpeg header only", jpeg.left(jpeg.indexOf(QByteArray("\xFF\xDA", 2))), false },
        { "jpeg garbled", garbled, true },
        { "jpeg arithmetic frame", noFrame, true },
        { "jpeg zero width", zeroWidth, false },
        { "jpeg start only", jpeg.left(2), false },
        { "text", "kasa şifresi: 1234", false },
        { "empty", QByteArray(), false },
        { "svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProductImageFiles::decodesAsImage(c.bytes), c.picture) << c.what;

    // Qt weighs a picture at four bytes a pixel against its limit, grey ones too.
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes. 512 x 512 x 4 is 1,048,576 bytes, exactly one megabyte and still
    // accepted; one more column or row, 513 x 512 x 4 = 1,050,624, goes over it.
    QImageReader::setAllocationLimit(1);
    const Case limited[] = {
        { "jpeg within", encodedPicture({ 512, 512 }, "JPEG"), true },
        { "jpeg above", encodedPicture({ 513, 512 }, "JPEG"), false },
        { "grey jpeg within", encodedPicture({ 512, 512 }, "JPEG", QImage::Format_Grayscale8), true },
        { "grey jpeg above", encodedPicture({ 512, 513 }, "JPEG", QImage::Format_Grayscale8), false },
        { "png above", encodedPicture({ 513, 512 }, "PNG"), false },
    };
    for (const Case &c : limited)
        EXPECT_EQ(ProductImageFiles::decodesAsImage(c.bytes), c.picture) << c.what;
    QImageReader::setAllocationLimit(limit);
}

TEST(ProductImageNamesTest, ImageIdsExtensionsAndSubtypes)
{
    // Sixty-four characters is the length of a SHA-256 digest in hex. No file is involved, as only
    // the form of the name is judged.
    const QString digest(64, u'a');
    // Each refused name differs from a valid one in a single point. The last ends in a newline,
    // which a regular expression closed with "$" can let through.
    for (const auto &[name, valid] : std::initializer_list<std::pair<QString, bool>> {
                 { digest + QStringLiteral(".jpg"), true },
                 { digest + QStringLiteral(".webp"), true },
                 { digest + QStringLiteral(".JPG"), false },
                 { digest.left(63) + QStringLiteral(".png"), false },
                 { digest + QStringLiteral(".gif"), false },
                 { QStringLiteral("../") + digest + QStringLiteral(".png"), false },
                 { digest + QStringLiteral(".png\n"), false },
         })
        EXPECT_EQ(ProductImageFiles::isImageId(name), valid) << name;

    // The extension is lower-cased, which isImageId insists on, and an unlisted or absent one
    // falls back to "jpg".
    EXPECT_EQ(ProductImageFiles::extensionFor(QStringLiteral("/x/photo.PNG")), u"png");
    EXPECT_EQ(ProductImageFiles::extensionFor(QStringLiteral("/x/photo.bmp")), u"jpg");
    EXPECT_EQ(ProductImageFiles::extensionFor(QStringLiteral("/x/photo")), u"jpg");
    // Both spellings give "jpeg", because the registered MIME type is image/jpeg.
    EXPECT_EQ(ProductImageFiles::mimeSubtype(digest + QStringLiteral(".jpg")), u"jpeg");
    EXPECT_EQ(ProductImageFiles::mimeSubtype(digest + QStringLiteral(".jpeg")), u"jpeg");
    EXPECT_EQ(ProductImageFiles::mimeSubtype(digest + QStringLiteral(".webp")), u"webp");
}

// A product id is a barcode from anywhere (a scan, an import, the server): as a file name it must
// stay one plain name inside the folder, and two ids must never share a name.
TEST(ProductImageNamesTest, ProductIdsNeverLeaveThePictureFolder)
{
    const QString longId(300, u'7');
    struct Case
    {
        QString id;
        QString expected; // empty: only the safety rules are checked
    };
    // Letters, digits, "-" and "_" stay, and other characters become one %XX per UTF-8 byte, so
    // "İ" turns into %C4%B0. The percent sign is encoded too: the id "%2E" becomes "%252E" and
    // cannot collide with the id ".", whose name is "%2E".
    const Case cases[] = {
        { QStringLiteral("8690000000011"), QStringLiteral("8690000000011.jpg") },
        { QStringLiteral("ABC-12_x"), QStringLiteral("ABC-12_x.jpg") },
        { QStringLiteral("../../etc/passwd"),
          QStringLiteral("%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.jpg") },
        { QStringLiteral(".."), QStringLiteral("%2E%2E.jpg") },
        { QStringLiteral("."), QStringLiteral("%2E.jpg") },
        { QStringLiteral("a/b"), QStringLiteral("a%2Fb.jpg") },
        { QStringLiteral("C:\\Windows\\x"), QStringLiteral("C%3A%5CWindows%5Cx.jpg") },
        { QStringLiteral("%2E"), QStringLiteral("%252E.jpg") },
        { QStringLiteral("İĞNE"), QStringLiteral("%C4%B0%C4%9ENE.jpg") },
        { QString(), {} },
        { QStringLiteral("a\nb"), {} },
        { longId, {} },
    };
    test::TempDir dir;
    // The temporary folder may itself be reached through a link, so its path is resolved first;
    // otherwise the comparison with canonicalPath below could fail for a correct name.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QSet<QString> names;
    for (const Case &c : cases) {
        const QString name = ProductImageFiles::productFileName(c.id, QStringLiteral("jpg"));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected) << c.id;
        }
        // The leading-dot check also covers the empty id, for which a bare ".jpg" would be a
        // hidden file.
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) << name;
        EXPECT_LE(name.size(), 200) << name;
        const QString path = QDir(folder).filePath(name);
        // The file is really created, so that the file system, and not just the text of the name,
        // confirms which folder it lands in.
        ASSERT_TRUE(test::writeFile(path, "x")) << name;
        EXPECT_EQ(QFileInfo(path).canonicalPath(), folder) << name;
        names.insert(name);
    }
    // The set drops duplicates, so an equal count means that no two ids were given the same name.
    EXPECT_EQ(names.size(), std::size(cases));
    // An id too long for a file name is replaced by its digest: "~", 64 hex digits and ".jpg" make
    // 69 characters, however long the id is.
    EXPECT_EQ(ProductImageFiles::productFileName(longId, QStringLiteral("jpg")),
              u'~' + crypto::toHex(crypto::sha256(longId.toUtf8())) + QStringLiteral(".jpg"));
}

} // namespace
} // namespace korvane
