#include "infrastructure/catalog_transfer/dataset_import_service.h"

#include "infrastructure/catalog_transfer/catalog_fixtures.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "domain/services/telemetry_service.h"
#include "platform/errors/app_error.h"
#include "support/await_task.h"
#include "support/test_zip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace korvane::test {

namespace {

QByteArray serviceJpeg(const QColor &color, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    return out;
}

// One shop: its own database, catalogue and picture folder.
struct Shop
{
    explicit Shop(const QString &root)
        : pictures(QDir(root).filePath("product_images"))
        , database(QDir(root).filePath("korvane_pos.db"))
    { QDir().mkpath(pictures); }

    QString pictures;
    LegacyDatabase database;
    std::shared_ptr<DbGatewayImpl> gateway = std::make_shared<DbGatewayImpl>(database);
    std::shared_ptr<SqliteProductRepository> products = std::make_shared<SqliteProductRepository>(gateway);
    DatasetImportService service { products, gateway, pictures, { pictures } };
};

ImportStrategy addOnly()
{
    ImportStrategy s;
    s.addNewProducts = true;
    return s;
}

} // namespace

TEST(DatasetImportService, ExportThenImportIntoAFreshShop)
{
    TempDir dir;
    Shop first(dir.filePath("first"));
    const QString archive = dir.filePath("in.zip");
    const QByteArray ready = serviceJpeg(Qt::red, 320);
    writeTestZip(archive, {
            { "images/8690001.jpg", ready },
            { "images/8690002.png", serviceJpeg(Qt::blue, 640) },
            { "images/8690003.jpg", "broken" },
            { "katalog.xlsx", catalogWorkbook({
                      { "Barkod", "Urun Adi", "Fiyat", "Stok", "Gorsel Linki" },
                      { "8690001", "Çay", "12,5", 3.0, {} },
                      { "8690002", "Kahve", 40.0, 1.0, {} },
                      { "8690003", "Su", 5.0, 9.0, "/etc/passwd" },
              }) },
    });
    QList<double> steps;
    const auto result = awaitTask(first.service.importFromFile(archive, [&](double p, const QString &) { steps << p; },
                                                               addOnly(), false), 60000);
    EXPECT_EQ(result.value("success"), 3);
    EXPECT_EQ(result.value("imageError"), 1);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    const auto tea = first.products->findById("8690001");
    ASSERT_TRUE(tea);
    EXPECT_EQ(readFile(tea->imageUrl.value_or("")), ready); // a ready card is kept byte for byte
    EXPECT_FALSE(first.products->findById("8690003")->imageUrl); // a local path outside is dropped

    const QByteArray exported = awaitTask(first.service.exportToZip({}), 60000);
    const QString exportedPath = dir.filePath("out.zip");
    QFile file(exportedPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exported);
    file.close();

    Shop second(dir.filePath("second"));
    awaitTask(second.service.importFromFile(exportedPath, {}, addOnly(), false), 60000);
    for (const char *id : { "8690001", "8690002", "8690003" }) {
        SCOPED_TRACE(id);
        const auto a = first.products->findById(id);
        const auto b = second.products->findById(id);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->name, b->name);
        EXPECT_DOUBLE_EQ(a->price, b->price);
        EXPECT_EQ(a->quantity.toDouble(), b->quantity.toDouble());
        EXPECT_EQ(readFile(a->imageUrl.value_or("")), readFile(b->imageUrl.value_or("")));
        EXPECT_TRUE(!b->imageUrl || b->imageUrl->startsWith(second.pictures));
    }
}

TEST(DatasetImportService, FailedWriteRemovesOnlyThisRunsPictures)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    const QString earlier = QDir(shop.pictures).filePath("8690001.jpg");
    QFile keep(earlier);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("shown by another product");
    keep.close();
    shop.gateway->execute("CREATE TRIGGER fail_import BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QString archive = dir.filePath("in.zip");
    writeTestZip(archive, { { "8690001.jpg", serviceJpeg(Qt::red, 400) },
                            { "k.xlsx", catalogWorkbook({ { "Barkod", "Urun Adi" }, { "8690001", "Çay" } }) } });
    EXPECT_THROW(awaitTask(shop.service.importFromFile(archive, {}, addOnly(), false), 60000), std::exception);
    EXPECT_EQ(readFile(earlier), "shown by another product");
    QStringList left;
    for (const QFileInfo &folder : QDir(shop.pictures).entryInfoList({ "import_*" }, QDir::Dirs))
        left << QDir(folder.filePath()).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
}

// The "import" entries the run logs.
struct ImportLog
{
    ImportLog()
    {
        QObject::connect(&TelemetryService::instance(), &TelemetryService::logged, &context,
                         [this](const TelemetryEvent &entry) {
                             if (entry.event() == QLatin1String("import"))
                                 entries.append(entry.data());
                         });
    }
    QObject context;
    QList<Json> entries;
};

void expectRunFigures(const Json &entry, const char *status)
{
    EXPECT_EQ(entry["status"], status);
    EXPECT_TRUE(entry["time_ms"].is_number_integer());
    static const QRegularExpression twoDecimals(QStringLiteral("^\\d+\\.\\d\\d$"));
    for (const char *key : { "start_rss_mb", "peak_rss_mb", "end_rss_mb" })
        EXPECT_TRUE(twoDecimals.match(entry[key].get<QString>()).hasMatch()) << key << " " << entry.dump();
    EXPECT_GE(entry["peak_rss_mb"].get<QString>().toDouble(), entry["start_rss_mb"].get<QString>().toDouble());
}

// A catalogue held in memory: its pictures land under new names beside an earlier picture of the
// same key, the rows are written and the run's time and memory are logged.
TEST(DatasetImportService, ImportFromZipWritesItsPicturesUnderNewNames)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    const QString earlier = QDir(shop.pictures).filePath("8690001.jpg");
    QFile keep(earlier);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("shown by another product");
    keep.close();
    const QString archivePath = dir.filePath("in.zip");
    const QByteArray card = serviceJpeg(Qt::green, 320);
    writeTestZip(archivePath, { { "images/8690001.jpg", card },
                                { "k.xlsx", catalogWorkbook({ { "Barkod", "Urun Adi", "Fiyat" },
                                                              { "8690001", "Çay", 12.0 },
                                                              { "8690001", "Demli Çay", 13.0 },
                                                              { "8690002", "Kahve", 40.0 } }) } });
    ImportLog log;
    QList<std::pair<double, QString>> steps;
    const auto result = awaitTask(shop.service.importFromZip(readFile(archivePath),
                                                             [&](double p, const QString &t) { steps.append({ p, t }); },
                                                             addOnly(), {}, false),
                                  60000);
    EXPECT_EQ(result, (QMap<QString, int> { { "success", 2 }, { "error", 0 } }));
    const auto tea = shop.products->findById("8690001");
    ASSERT_TRUE(tea && tea->imageUrl);
    EXPECT_EQ(tea->name, "Demli Çay") << "the later row wins";
    EXPECT_NE(*tea->imageUrl, earlier);
    EXPECT_EQ(readFile(*tea->imageUrl), card);
    EXPECT_EQ(readFile(earlier), "shown by another product");
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first(), std::pair(0.05, QStringLiteral("Katalog ayrıştırılması başlatılıyor...")));
    EXPECT_EQ(steps.last(), std::pair(1.0, QStringLiteral("İçe aktarma başarıyla tamamlandı.")));
    ASSERT_EQ(log.entries.size(), 1);
    EXPECT_EQ(log.entries[0]["rows"], 2);
    expectRunFigures(log.entries[0], "success");
}

// A failed write takes the run's pictures with it, also those prepared for it beforehand, and
// logs the failure with its text.
TEST(DatasetImportService, ImportFromZipFailureRemovesTheRunsPictures)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    shop.gateway->execute("CREATE TRIGGER fail_import BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QString prepared = QDir(shop.pictures).filePath("prepared_8690002.jpg");
    QFile preparedFile(prepared);
    ASSERT_TRUE(preparedFile.open(QIODevice::WriteOnly));
    preparedFile.write(serviceJpeg(Qt::blue, 320));
    preparedFile.close();
    const QString archivePath = dir.filePath("in.zip");
    writeTestZip(archivePath, { { "8690001.jpg", serviceJpeg(Qt::red, 320) },
                                { "k.xlsx", catalogWorkbook({ { "Barkod", "Urun Adi" }, { "8690001", "Çay" },
                                                              { "8690002", "Kahve" } }) } });
    ImportLog log;
    EXPECT_THROW(awaitTask(shop.service.importFromZip(readFile(archivePath), {}, addOnly(),
                                                      { { "8690002", prepared } }, false),
                           60000),
                 std::exception);
    EXPECT_FALSE(QFile::exists(prepared));
    QStringList left;
    for (const QFileInfo &folder : QDir(shop.pictures).entryInfoList({ "import_*" }, QDir::Dirs))
        left << QDir(folder.filePath()).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
    ASSERT_EQ(log.entries.size(), 1);
    expectRunFigures(log.entries[0], "failed");
    EXPECT_TRUE(log.entries[0]["error"].get<QString>().contains("injected")) << log.entries[0].dump();
}

// The in-memory limit: 100 MiB exactly passes it (and fails later as no archive), one byte more
// is refused before anything is read or logged.
TEST(DatasetImportService, ImportFromZipSizeLimit)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    const char *refusal = "Dosya boyutu sınırlandırılmıştır (Maks 100MB).";
    const std::pair<qsizetype, bool> cases[] = { { 104'857'600, false }, { 104'857'601, true } };
    for (const auto &[size, refused] : cases) {
        ImportLog log;
        QString message;
        try {
            awaitTask(shop.service.importFromZip(QByteArray(size, 'x'), {}, addOnly(), {}, false), 60000);
        } catch (const AppError &error) {
            message = error.message();
        }
        EXPECT_EQ(message == QString::fromUtf8(refusal), refused) << size << " " << message.toStdString();
        EXPECT_EQ(log.entries.size(), refused ? 0 : 1) << size;
    }
}

} // namespace korvane::test
