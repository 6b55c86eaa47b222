#include "infrastructure/support/file_saver_helper.h"

#include "domain/services/document_export_service.h"
#include "platform/errors/app_error.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

QByteArray fileSaverBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FileSaverHelperTest, WritesTheFileAndSharesItOnlyWhileTheScreenExists)
{
    ScopedKorvaneHome home;
    auto sharer = std::make_shared<RecordingFileSharer>();
    FileSaverHelper::setImpl(std::make_shared<FileSaverImpl>(sharer));
    const QString name = QStringLiteral("korvane_katalog_20260320_101500.zip");
    const QString path = DocumentExportService::tempFilePath(name);

    auto screen = std::make_unique<QObject>();
    awaitTask(FileSaverHelper::saveAndShareFile("first", screen.get(), name));
    EXPECT_EQ(fileSaverBytes(path), QByteArray("first"));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].path, path);
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Korvane OS Ürün Kataloğu Dışa Aktar"));

    // The screen went away while the file was being made: written, not shared.
    QPointer<QObject> closed = screen.get();
    screen.reset();
    awaitTask(FileSaverHelper::saveAndShareFile("second", closed, name));
    EXPECT_EQ(fileSaverBytes(path), QByteArray("second"));
    EXPECT_EQ(sharer->shares().size(), 1);

    // Nothing to write never passes the older file off as the new one.
    screen = std::make_unique<QObject>();
    EXPECT_THROW(awaitTask(FileSaverHelper::saveAndShareFile(QByteArray(), screen.get(), name)),
                 AppError);
    EXPECT_EQ(fileSaverBytes(path), QByteArray("second"));
    EXPECT_EQ(sharer->shares().size(), 1);

    FileSaverHelper::setImpl(nullptr);
    EXPECT_THROW(awaitTask(FileSaverHelper::saveAndShareFile("third", screen.get(), name)), AppError);
}

// An export written to a file of its own takes its name when it is shared, over an older file of
// that name; one that is not there is never passed off as the new one.
TEST(FileSaverHelperTest, SharesAWrittenFileUnderItsName)
{
    ScopedKorvaneHome home;
    auto sharer = std::make_shared<RecordingFileSharer>();
    FileSaverHelper::setImpl(std::make_shared<FileSaverImpl>(sharer));
    const QString name = QStringLiteral("korvane_katalog_20260320_101500.zip");
    const QString path = DocumentExportService::tempFilePath(name);
    const QString written = DocumentExportService::tempFilePath(QStringLiteral("katalog.zip.part"));
    ASSERT_TRUE(writeFile(path, "older"));

    auto screen = std::make_unique<QObject>();
    ASSERT_TRUE(writeFile(written, "archive"));
    awaitTask(FileSaverHelper::shareWrittenFile(written, screen.get(), name));
    EXPECT_EQ(fileSaverBytes(path), QByteArray("archive"));
    EXPECT_FALSE(QFile::exists(written));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].path, path);
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Korvane OS Ürün Kataloğu Dışa Aktar"));

    EXPECT_THROW(awaitTask(FileSaverHelper::shareWrittenFile(written, screen.get(), name)), AppError);
    EXPECT_EQ(fileSaverBytes(path), QByteArray("archive"));
    EXPECT_EQ(sharer->shares().size(), 1);

    QPointer<QObject> closed = screen.get();
    screen.reset();
    ASSERT_TRUE(writeFile(written, "later"));
    awaitTask(FileSaverHelper::shareWrittenFile(written, closed, name));
    EXPECT_EQ(fileSaverBytes(path), QByteArray("later"));
    EXPECT_EQ(sharer->shares().size(), 1);
    FileSaverHelper::setImpl(nullptr);
}

} // namespace
} // namespace korvane::test
