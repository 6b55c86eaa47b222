/*
 * Runs catalogue imports and exports from real archives and workbooks through to database rows and
 * picture files. Each test builds one or more shops in a temporary folder, writes its input,
 * awaits the service's task and then reads the result back through the repository, the gateway or
 * the disk. Failed writes are provoked with a database trigger that aborts inserts, which lets the
 * tests check what is cleaned up afterwards. Log entries come from a process-wide telemetry
 * object, so the listener has to exist before the import starts.
 */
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
#include <QThread>
#include <QTimer>

namespace korvane::test {

namespace {

// A single-colour square as JPEG bytes, whatever name the archive later gives it. Tests that
// expect the stored picture to equal the input byte for byte use a side of 320; other sides serve
// where the bytes are not compared with the input.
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

    // The order of these members matters: they are initialised from top to bottom, and the gateway
    // is built on the database, the repository on the gateway and the service on all of them.
    // Destruction runs the other way, so the database goes after its users.
    QString pictures;
    LegacyDatabase database;
    std::shared_ptr<DbGatewayImpl> gateway = std::make_shared<DbGatewayImpl>(database);
    std::shared_ptr<SqliteProductRepository> products = std::make_shared<SqliteProductRepository>(gateway);
    DatasetImportService service { products, gateway, pictures, { pictures } };
};

// Leaves every other switch at its default. The merge test sets up its own strategy instead.
ImportStrategy addOnly()
{
    ImportStrategy s;
    s.addNewProducts = true;
    return s;
}

} // namespace

// A round trip: the first shop imports a prepared archive and exports it, and a second shop with
// its own database and folder imports the export. Equal products and pictures then show that the
// archive itself carried them.
TEST(DatasetImportService, ExportThenImportIntoAFreshShop)
{
    TempDir dir;
    Shop first(dir.filePath("first"));
    const QString archive = dir.filePath("in.zip");
    const QByteArray ready = serviceJpeg(Qt::red, 320);
    // One picture at the ready size, one larger and holding JPEG data under a .png name, and one
    // that is no image at all. The last counts as one imageError, yet its product is still
    // written, which is why success is 3.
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
    // Progress may repeat a value but must not fall.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    const auto tea = first.products->findById("8690001");
    ASSERT_TRUE(tea);
    EXPECT_EQ(readFile(tea->imageUrl.value_or("")), ready); // a ready card is kept byte for byte
    EXPECT_FALSE(first.products->findById("8690003")->imageUrl); // a local path outside is dropped

    const QString exportedPath = dir.filePath("out.zip");
    awaitTask(first.service.exportToZip(exportedPath, {}), 60000);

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
        // A product without a picture gives an empty path on both sides, so the comparison also
        // holds for 8690003.
        EXPECT_EQ(readFile(a->imageUrl.value_or("")), readFile(b->imageUrl.value_or("")));
        // Equal bytes alone would also pass if the second shop pointed at the first one's files,
        // so the path must lie in its own folder.
        EXPECT_TRUE(!b->imageUrl || b->imageUrl->startsWith(second.pictures));
    }
}

TEST(DatasetImportService, FailedWriteRemovesOnlyThisRunsPictures)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    // Has the very name of the archive's picture, so a run that wrote to or cleaned up by that
    // name would destroy it.
    const QString earlier = QDir(shop.pictures).filePath("8690001.jpg");
    QFile keep(earlier);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("shown by another product");
    keep.close();
    // Makes every insert into products fail, so the run gets through the archive and breaks at the
    // database write.
    shop.gateway->execute("CREATE TRIGGER fail_import BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QString archive = dir.filePath("in.zip");
    writeTestZip(archive, { { "8690001.jpg", serviceJpeg(Qt::red, 400) },
                            { "k.xlsx", catalogWorkbook({ { "Barkod", "Urun Adi" }, { "8690001", "Çay" } }) } });
    EXPECT_THROW(awaitTask(shop.service.importFromFile(archive, {}, addOnly(), false), 60000), std::exception);
    EXPECT_EQ(readFile(earlier), "shown by another product");
    // Counts files inside the import_* folders; an empty folder left behind is accepted.
    QStringList left;
    for (const QFileInfo &folder : QDir(shop.pictures).entryInfoList({ "import_*" }, QDir::Dirs))
        left << QDir(folder.filePath()).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
}

// Workbooks as spreadsheet programs save them, each through the analysis the wizard previews
// and then the import it runs: barcodes stored as numbers keep their exact digits (and the zeros
// their number format pads), a barcode whose digits are gone is refused, two rows that would
// become one product are not merged, and the catalogue is read from the sheet and the row that
// name its columns, whatever stands above.
TEST(DatasetImportService, BarcodesAndSheetsAsSpreadsheetsSaveThem)
{
    // The same list of rows is expected twice, first from the preview and then from the database
    // after the import, so the two paths cannot drift apart unnoticed.
    struct Case
    {
        const char *name;
        QList<SavedSheet> sheets;
        QList<CatalogRow> rows;
        // Row numbers are those of the sheet, counted from 1 with everything above the data
        // included. Under a plain header the first product is row 2; with a title, a blank row and
        // the header above, the second product is row 5.
        QList<RefusedCatalogRow> refused;
        QString sheetNotice;
    };
    // Each arg() call fills the lowest marker still open, so the calls must come in the order row,
    // then barcode.
    const QString lostDigits = QStringLiteral(
            "Satır %1: barkod \"%2\" bilimsel gösterimle kısaltılmış, rakamları kaybolmuş. "
            "Barkod sütununu metin biçiminde kaydedip barkodları yeniden girin.");
    // Filled in the order refused row, barcode, kept row. The kept row is the first with that
    // barcode: in the merging case row 6 points to row 2, not to row 3, which was itself refused.
    const QString sameBarcode = QStringLiteral(
            "Satır %1: barkod %2 satır %3 ile aynı; iki satır tek ürün olacağı için bu satır içe aktarılmadı.");
    // The defaults are what a row gets when the sheet has no such column: category "Diğer", brand
    // "Bilinmiyor", VAT 20, and a price and stock of 0.
    const auto row = [](const char *barcode, const char *name, double price = 0, qint64 quantity = 0,
                        const char *category = "Diğer") {
        return CatalogRow { QString::fromUtf8(barcode), QString::fromUtf8(name), QString::fromUtf8(category),
                            QStringLiteral("Bilinmiyor"), price, 20, QString(), quantity };
    };
    // "8.690000000024E+12" still has all 13 digits and gives 8690000000024, whereas "8,69E+12" has
    // three and is refused. An eight-digit format turns 1234567 into 01234567. A 13-digit code
    // that starts with zero is stored without it, so 869000000001 padded to 13 places stays
    // 869000000001, and the text "0869000000001" counts as the same product as the number
    // 869000000001. When rows collide the first keeps its own stock, 3 for Çay, and the later ones
    // add nothing.
    const QList<Case> cases {
        { "numbers keep their digits; a padding format gives the zeros it shows",
          { { "Sayfa1",
              { { "Barkod", "Ürün Adı", "Fiyat" },
                { savedNumber("8690000000017"), "Çay", savedNumber("12.5") },
                { savedNumber("8.690000000024E+12"), "Kahve", savedNumber("40") },
                { savedNumber("1234567", "00000000"), "Sakız", savedNumber("2") },
                { savedNumber("1234568"), "Lokum", "3" },
                { savedNumber("869000000001", "0000000000000"), "Su", savedNumber("5") },
                { "8.690000000031E+12", "Soda", savedNumber("6") } } } },
          { row("8690000000017", "Çay", 12.5), row("8690000000024", "Kahve", 40),
            row("01234567", "Sakız", 2), row("1234568", "Lokum", 3), row("869000000001", "Su", 5),
            row("8690000000031", "Soda", 6) },
          {},
          "\"Sayfa1\" sayfası okundu." },
        { "a barcode whose digits are gone is refused with its row",
          { { "Sayfa1",
              { { "Barkod", "Ürün Adı" },
                { "8,69E+12", "Çay" },
                { "8.69E+12", "Kahve" },
                { savedNumber("1.2345678901234567E+19"), "Su" },
                { savedNumber("8690000000017.5"), "Soda" },
                { savedNumber("8690000000017"), "Ayran" } } } },
          { row("8690000000017", "Ayran") },
          { { 2, lostDigits.arg(2).arg("8,69E+12") },
            { 3, lostDigits.arg(3).arg("8.69E+12") },
            { 4, QStringLiteral("Satır 4: barkod \"1.2345678901234567E+19\" sayı olarak kaydedilmiş ve tam "
                                "saklanamayacak kadar uzun, rakamları kaybolmuş. Barkod sütununu metin "
                                "biçiminde kaydedip barkodları yeniden girin.") },
            { 5, QStringLiteral("Satır 5: barkod \"8690000000017.5\" ondalıklı bir sayı; barkod yalnız "
                                "rakamlardan oluşur.") } },
          "\"Sayfa1\" sayfası okundu." },
        { "rows that would become one product are not merged",
          { { "Sayfa1",
              { { "Barkod", "Ürün Adı", "Stok" },
                { savedNumber("8690000000000"), "Çay", savedNumber("3") },
                { savedNumber("8690000000000"), "Kahve", savedNumber("4") },
                { "0869000000001", "Su", savedNumber("5") },
                { savedNumber("869000000001"), "Soda", savedNumber("6") },
                { savedNumber("8690000000000"), "Ayran", savedNumber("7") } } } },
          { row("8690000000000", "Çay", 0, 3), row("869000000001", "Su", 0, 5) },
          { { 3, sameBarcode.arg(3).arg("8690000000000").arg(2) },
            { 5, sameBarcode.arg(5).arg("869000000001").arg(4) },
            { 6, sameBarcode.arg(6).arg("8690000000000").arg(2) } },
          "\"Sayfa1\" sayfası okundu." },
        { "a merged title row and a blank row stand above the header",
          { { "Katalog",
              { { "Ürün Kataloğu — Ocak 2025" },
                {},
                { "Barkod", "Ürün Adı", "Fiyat" },
                { "8690001", "Çay", savedNumber("12.5") },
                { "8,69E+12", "Kahve", savedNumber("40") },
                { "8690002", "Su", savedNumber("5") } },
              { "A1:C1" } } },
          { row("8690001", "Çay", 12.5), row("8690002", "Su", 5) },
          { { 5, lostDigits.arg(5).arg("8,69E+12") } },
          "\"Katalog\" sayfası okundu." },
        { "the catalogue is on the second sheet",
          { { "Açıklamalar", { { "Bu dosya tedarikçi listesidir." }, { "Fiyatlar KDV dahildir." } } },
            { "Ürünler",
              { { "Ürün Adı", "Barkod", "Kategori" },
                { "Çay", "8690001", "İçecek" },
                { "Kahve", savedNumber("8690002"), "İçecek" } } } },
          { row("8690001", "Çay", 0, 0, "İçecek"), row("8690002", "Kahve", 0, 0, "İçecek") },
          {},
          "\"Ürünler\" sayfası okundu." },
        { "no sheet names its columns: the first sheet by position, its first row skipped",
          { { "Liste", { { "8690001", "Çay", "İçecek" }, { "8690002", "Kahve", "İçecek" } } },
            { "Notlar", { { "not" }, { "başka not" } } } },
          { row("8690002", "Kahve", 0, 0, "İçecek") },
          {},
          "\"Liste\" sayfası okundu; sütun başlıkları tanınmadı, sütunlar sırasıyla okundu." },
    };
    TempDir dir;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new shop for each case, because rows from an earlier case would turn up in the stored
        // list.
        Shop shop(dir.filePath(QStringLiteral("shop%1").arg(++n)));
        const QString path = dir.filePath(QStringLiteral("katalog%1.xlsx").arg(n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(savedWorkbook(c.sheets));
        file.close();

        // Analysed before the import, while the shop is still empty, as the wizard's preview would
        // be.
        const ParsedCatalogData preview = awaitTask(shop.service.analyzeFile(path, {}), 60000);
        EXPECT_EQ(preview.rows, c.rows);
        EXPECT_EQ(preview.refusedRows, c.refused);
        EXPECT_EQ(preview.sheetNotice, c.sheetNotice);

        const auto result = awaitTask(shop.service.importFromFile(path, {}, addOnly(), false), 60000);
        // Refused rows are not part of the success count.
        EXPECT_EQ(result.value("success"), c.rows.size());
        // Ordering by rowid gives the order of insertion, so the comparison also checks that rows
        // were written in sheet order. The seventh field is left empty, as it is in the expected
        // rows.
        QList<CatalogRow> stored;
        for (const Json &p : shop.gateway->rawQuery(QStringLiteral(
                     "SELECT id, name, category, brand, price, vat, quantity FROM products ORDER BY rowid")))
            stored.append({ p["id"].get<QString>(), p["name"].get<QString>(), p["category"].get<QString>(),
                            p["brand"].get<QString>(), p["price"].get<double>(), p["vat"].get<int>(), QString(),
                            p["quantity"].get<qint64>() });
        EXPECT_EQ(stored, c.rows);
    }
}

// The "import" entries the run logs.
struct ImportLog
{
    ImportLog()
    {
        // The member object is the connection's context: when it is destroyed Qt drops the
        // connection, so the lambda cannot run with a dangling this on a telemetry object that
        // lives on.
        QObject::connect(&TelemetryService::instance(), &TelemetryService::logged, &context,
                         [this](const TelemetryEvent &entry) {
                             if (entry.event() == QLatin1String("import"))
                                 entries.append(entry.data());
                         });
    }
    QObject context;
    QList<Json> entries;
};

// Checks the shape of the figures and not their values, which change from run to run. Memory is
// logged as text with exactly two decimals, such as "182.40", and the time as a whole number.
void expectRunFigures(const Json &entry, const char *status)
{
    EXPECT_EQ(entry["status"], status);
    EXPECT_TRUE(entry["time_ms"].is_number_integer());
    static const QRegularExpression twoDecimals(QStringLiteral("^\\d+\\.\\d\\d$"));
    for (const char *key : { "start_rss_mb", "peak_rss_mb", "end_rss_mb" })
        EXPECT_TRUE(twoDecimals.match(entry[key].get<QString>()).hasMatch()) << key << " " << entry.dump();
    // Compared as numbers, since as text "99.00" would sort above "100.00".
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
    // Two of the three rows share a barcode. The later one is refused, which is why both the
    // result and the log speak of 2 rows while error stays 0.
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
    // The whole map is compared, so a run without picture failures must not add an imageError
    // entry.
    EXPECT_EQ(result, (QMap<QString, int> { { "success", 2 }, { "error", 0 } }));
    const auto tea = shop.products->findById("8690001");
    ASSERT_TRUE(tea && tea->imageUrl);
    EXPECT_EQ(tea->name, "Çay") << "a later row of the same barcode is refused, not merged";
    // The stored path must differ from the earlier picture's, even though the archive uses the
    // same file name for it.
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

// A catalogue of a few thousand rows is written off the GUI thread: while the one transaction
// runs, the GUI thread's event loop keeps turning (a zero timer there ticks) and each chunk's
// count reaches the GUI thread as it is written, up to the last row.
TEST(DatasetImportService, WritingKeepsTheEventLoopTurningAndReportsTheCount)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    constexpr int kRows = 3000;
    // The barcodes run upwards from 8690000000000, so all of them are distinct and match the
    // '869%' of the closing count.
    QList<QVariantList> sheet { { "Barkod", "Urun Adi", "Fiyat", "Stok" } };
    for (int i = 0; i < kRows; ++i)
        sheet.append({ QString::number(8690000000000LL + i), QStringLiteral("Ürün %1").arg(i), 10.0, 1.0 });
    const QString archive = dir.filePath("in.zip");
    writeTestZip(archive, { { "katalog.xlsx", catalogWorkbook(sheet) } });

    // The test's own thread plays the GUI thread, and awaiting the import is what turns its event
    // loop.
    QThread *const gui = QThread::currentThread();
    bool writing = false;
    int ticksWhileWriting = 0;
    int offThreadReports = 0;
    QList<std::pair<double, QString>> counts;
    QTimer ticker;
    // An interval of zero fires on each turn of the event loop, so the ticker stands still exactly
    // when this thread is blocked.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileWriting += writing ? 1 : 0; });
    ticker.start();
    // Opens the window at the status that announces the write and closes it at the first value of
    // 1.0, so ticks from reading and parsing do not count. The plain variables need no lock as
    // long as reports arrive on this thread, which offThreadReports verifies.
    const auto progress = [&](double value, const QString &status) {
        if (QThread::currentThread() != gui)
            ++offThreadReports;
        if (status == QStringLiteral("Veritabanı kayıt işlemi hazırlanıyor..."))
            writing = true;
        else if (value >= 1.0)
            writing = false;
        if (status.startsWith(QStringLiteral("Veritabanına kaydediliyor: ")))
            counts.append({ value, status });
    };
    const auto result = awaitTask(shop.service.importFromFile(archive, progress, addOnly(), false), 120000);
    EXPECT_EQ(result.value("success"), kRows);
    EXPECT_EQ(offThreadReports, 0);
    EXPECT_GT(ticksWhileWriting, 0) << "the write held the GUI thread";
    // One report for each chunk of 200 rows, so 3000 rows give 15.
    ASSERT_EQ(counts.size(), kRows / 200);
    EXPECT_EQ(counts.first().second, QStringLiteral("Veritabanına kaydediliyor: 200 / 3000 ürün..."));
    EXPECT_EQ(counts.last().second, QStringLiteral("Veritabanına kaydediliyor: 3000 / 3000 ürün..."));
    // Writing takes up the stretch from 0.615 to 1.0: after 200 of 3000 rows the value is 0.615 +
    // 0.385 / 15, about 0.6407, and the last chunk lands on 1.0.
    EXPECT_NEAR(counts.first().first, 0.615 + 0.385 * 200 / kRows, 1e-9);
    EXPECT_DOUBLE_EQ(counts.last().first, 1.0);
    // Pairs compare by fraction first, and the fractions rise with the count, so the order of the
    // texts plays no part.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(shop.gateway->rawQuery("SELECT COUNT(*) AS n FROM products WHERE id LIKE '869%'")[0]["n"], kRows);
}

// A failed write takes the run's pictures with it, also those prepared for it beforehand, and
// logs the failure with its text.
TEST(DatasetImportService, ImportFromZipFailureRemovesTheRunsPictures)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    shop.gateway->execute("CREATE TRIGGER fail_import BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'injected'); END");
    // Lies directly in the picture folder and not in an import_* one, so the listing below would
    // miss it and it gets a check of its own.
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
    // The map ties a barcode to a picture already on disk. Handing it over makes the file part of
    // the run, so it is deleted on failure, unlike an earlier picture that the run was not told
    // about.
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
    // The log must carry the database's own text, here the one the trigger raises.
    EXPECT_TRUE(log.entries[0]["error"].get<QString>().contains("injected")) << log.entries[0].dump();
}

// The in-memory limit: 100 MiB exactly passes it (and fails later as no archive), one byte more
// is refused before anything is read or logged.
// 9,75 kg of cheese in stock and a catalogue row of 5 merged into it make 14,75, whether the
// catalogue is written in one transaction or product by product through the repository.
TEST(DatasetImportService, MergeKeepsAWeighedStocksFraction)
{
    for (const bool throughRepository : { false, true }) {
        SCOPED_TRACE(throughRepository ? "through the repository" : "in one transaction");
        TempDir dir;
        Shop shop(dir.filePath("shop"));
        // Seeds the weighed product directly in the table, so the fraction is in place before
        // either way of writing runs.
        shop.gateway->insert(QStringLiteral("products"),
                             Json { { "id", "8690001" },
                                    { "name", "Kaşar" },
                                    { "price", 120.0 },
                                    { "quantity", 9.75 },
                                    { "sale_type", "weighed" },
                                    { "unit", "kg" },
                                    { "created_at", "2026-01-01T00:00:00.000" },
                                    { "updated_at", "2026-01-01T00:00:00.000" } });
        // Used in place of the shop's own service: without a gateway the import has to write
        // through the repository. Both routes end in the same database, so one query can check
        // either.
        DatasetImportService service { shop.products,
                                       throughRepository ? nullptr : shop.gateway,
                                       shop.pictures,
                                       { shop.pictures } };
        // Both settings are needed for this case: one lets existing products be changed, the other
        // makes the import add to them instead of choosing one side.
        ImportStrategy merge;
        merge.updateExistingProducts = true;
        merge.duplicateResolution = DuplicateResolution::merge;
        const QByteArray workbook = catalogWorkbook(
                { { "Barkod", "Urun Adi", "Fiyat", "Stok" }, { "8690001", "Kaşar", 120.0, 5.0 } });
        // A bare workbook can be passed here because an .xlsx file is itself a zip archive.
        const auto result = awaitTask(service.importFromZip(workbook, {}, merge, {}, false), 60000);
        EXPECT_EQ(result.value("success"), 1);
        const Rows stored = shop.gateway->rawQuery(
                QStringLiteral("SELECT quantity FROM products WHERE id = '8690001'"));
        ASSERT_EQ(stored.size(), 1u);
        // 9.75 + 5.0 is 14.75; a stock cut to whole units on the way would give 14.
        EXPECT_DOUBLE_EQ(stored[0]["quantity"].get<double>(), 14.75);
    }
}

TEST(DatasetImportService, ImportFromZipSizeLimit)
{
    TempDir dir;
    Shop shop(dir.filePath("shop"));
    const char *refusal = "Dosya boyutu sınırlandırılmıştır (Maks 100MB).";
    // 100 * 1024 * 1024 is 104857600, so the limit itself is still accepted.
    const std::pair<qsizetype, bool> cases[] = { { 104'857'600, false }, { 104'857'601, true } };
    for (const auto &[size, refused] : cases) {
        ImportLog log;
        QString message;
        try {
            // A run of 'x' is no archive, so the accepted size fails too, but later and with
            // another message.
            awaitTask(shop.service.importFromZip(QByteArray(size, 'x'), {}, addOnly(), {}, false), 60000);
        } catch (const AppError &error) {
            message = error.message();
        }
        // Checks both directions at once: the larger input must give exactly this text and the
        // smaller one must not.
        EXPECT_EQ(message == QString::fromUtf8(refusal), refused) << size << " " << message.toStdString();
        // A refusal leaves no log entry, while the accepted size gets far enough for its failure
        // to be logged once. The log is new for each size, so the counts do not add up.
        EXPECT_EQ(log.entries.size(), refused ? 0 : 1) << size;
    }
}

} // namespace korvane::test
