/*
 * Checks the store that copies a picked logo into the program's own folder and reads it back from
 * there. The fixture points the program's home at a temporary directory, and write() plays the
 * user's picked files beside it. One test follows files in through store(), with its size limit
 * and its refusals; the other checks which paths read() will open.
 */
#include "infrastructure/printing/business_logo_files.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A PNG of `size` bytes: a small picture followed by padding, which decoders skip.
QByteArray pngOfSize(qint64 size)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The zero bytes bring the total to exactly the wanted size, so that size must not be smaller
    // than the encoded picture.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

class BusinessLogoFilesTest : public ::testing::Test
{
protected:
    // The program's home is a subfolder of the temporary directory while write() saves one level
    // above it, so a picked file never already lies in the logo folder.
    BusinessLogoFilesTest() { qputenv("KORVANE_HOME", home.filePath(QStringLiteral("app")).toUtf8()); }
    ~BusinessLogoFilesTest() override { qunsetenv("KORVANE_HOME"); }

    // The file is closed, and so flushed, when the function returns, which makes the returned path
    // ready to be read.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    TempDir home;
};

TEST_F(BusinessLogoFilesTest, AcceptsPicturesUpToThreeMegabytesAndKeepsACopy)
{
    using O = BusinessLogoFiles::Outcome;
    // The limit is inclusive: 3 * 1024 * 1024 = 3145728 bytes are stored, 3145729 are too large.
    // Content that is not an accepted picture ends as failed instead, whatever its file name says.
    const struct
    {
        const char *what;
        QString name;
        QByteArray bytes;
        O outcome;
    } cases[] = {
        { "exactly 3 MB", "exact.png", pngOfSize(3 * 1024 * 1024), O::stored },
        { "one byte more", "over.png", pngOfSize(3 * 1024 * 1024 + 1), O::tooLarge },
        { "no picture", "notes.png", QByteArray("not a picture"), O::failed },
        { "a vector document", "logo.svg", QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"),
          O::failed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = write(c.name, c.bytes);
        const BusinessLogoFiles::Stored stored = BusinessLogoFiles::store(source);
        EXPECT_EQ(stored.outcome, c.outcome);
        if (c.outcome != O::stored) {
            EXPECT_TRUE(stored.path.isEmpty());
            continue;
        }
        EXPECT_TRUE(stored.path.startsWith(QDir(BusinessLogoFiles::folder()).absolutePath()));
        // The copy stands when the picked file goes away.
        QFile::remove(source);
        EXPECT_EQ(BusinessLogoFiles::read(stored.path), c.bytes);
        // The same picture again is the same copy.
        EXPECT_EQ(BusinessLogoFiles::store(write(QStringLiteral("again.png"), c.bytes)).path,
                  stored.path);
    }
    EXPECT_EQ(BusinessLogoFiles::store(home.filePath(QStringLiteral("missing.png"))).error,
              QStringLiteral("Dosya okunamadı."));
}

TEST_F(BusinessLogoFilesTest, ReadsOnlyPicturesInItsOwnFolder)
{
    const QString outside = write(QStringLiteral("outside.png"), pngOfSize(200));
    const QString stored = BusinessLogoFiles::store(outside).path;
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(BusinessLogoFiles::read(stored));
    EXPECT_FALSE(BusinessLogoFiles::read(outside)) << "a path outside the logo folder";
    // This text begins with the folder's own path, so a plain prefix comparison would let it
    // through; it has to be resolved before it is judged.
    EXPECT_FALSE(BusinessLogoFiles::read(BusinessLogoFiles::folder() + QStringLiteral("/../../outside.png")));
    EXPECT_FALSE(BusinessLogoFiles::read(QString()));
    // A file in the folder that no longer decodes is no logo.
    QFile broken(stored);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("broken");
    broken.close();
    EXPECT_FALSE(BusinessLogoFiles::read(stored));
}

} // namespace
} // namespace korvane::test
