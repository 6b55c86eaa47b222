// The catalogue import's three heavy steps on a catalogue of the ready catalogue's size (15,173
// rows, 15,000 pictures), each beside a bare run of the same work in one run:
// - the analysis (checking the archive, taking the workbook out, reading its rows) against a bare
//   libzip and QXmlStreamReader pass over the same sheet;
// - the picture preparation against a bare decode, scale and JPEG encode of the same files;
// - the database write (products and their outbox rows in one transaction) against bare SQLite
//   doing the same lookups, inserts and outbox rows in one transaction;
// - the export of the same catalogue with its pictures to a file against a bare libzip write of
//   the same entries read straight from their files, both in memory and, the fairer floor of an
//   export that goes to its file as it is made, to a file.
// The peak memory counters are how much the process's high-water mark rose during our runs.

#include "bench_shop.h"

#include "infrastructure/catalog_transfer/catalog_export.h"
#include "infrastructure/catalog_transfer/catalog_file_preparer.h"
#include "infrastructure/catalog_transfer/catalog_import_writer.h"
#include "infrastructure/catalog_transfer/dataset_import_service.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/crypto/uuid.h"
#include "platform/json/json.h"
#include "platform/logging/process_memory.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace korvane {
namespace {

constexpr int kRows = 15'173;
// The pictures go to the first 15,000 rows, so the last 173 rows have none.
constexpr int kPictures = 15'000;

// Gives 13 characters for the numbers used here: 42 becomes "8690000000042". The rows, the picture
// names in the archive and the bare picture reader all go through this function, which is what
// ties a picture to its row.
QString benchBarcode(int i)
{
    return QStringLiteral("869%1").arg(i, 10, 10, QLatin1Char('0'));
}

// Holds a zip archive with a workbook and one JPEG for each pictured row, plus the same rows in
// memory. The archive feeds the analysis and picture benchmarks, while the write benchmarks take
// the rows directly and so do not depend on the reader.
struct ImportWorld
{
    QTemporaryDir folder;
    QString archive;
    QList<CatalogRow> rows;

    ImportWorld()
    {
        XlsxWriter writer({ .constantMemory = true });
        writer.addSheet(QStringLiteral("market_data_catalog"));
        const char *headers[] = { "Barkod", "Urun Adi", "Kategori", "Marka", "Fiyat", "KDV", "Stok" };
        for (int c = 0; c < 7; ++c)
            writer.writeText(0, c, QString::fromLatin1(headers[c]));
        for (int i = 0; i < kRows; ++i) {
            // Row 523 gets category 3, brand 223, price 33, VAT 20 and quantity 23. The remainders
            // make many rows share a category or a brand.
            CatalogRow row { benchBarcode(i), QStringLiteral("Ürün %1").arg(i),
                             QStringLiteral("Kategori %1").arg(i % 40), QStringLiteral("Marka %1").arg(i % 300),
                             10.0 + i % 500, 20, QString(), qint64(i % 50) };
            rows.append(row);
            // Sheet row 0 holds the headings, so entry i lands in row i + 1.
            writer.writeText(i + 1, 0, row.barcode);
            writer.writeText(i + 1, 1, row.name);
            writer.writeText(i + 1, 2, row.category);
            writer.writeText(i + 1, 3, row.brand);
            writer.writeNumber(i + 1, 4, row.price);
            writer.writeNumber(i + 1, 5, row.vat);
            writer.writeNumber(i + 1, 6, double(row.quantity));
        }
        const QByteArray workbook = writer.finish();

        archive = folder.filePath(QStringLiteral("katalog.zip"));
        int error = 0;
        zip_t *zip = zip_open(archive.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::vector<QByteArray> kept; // libzip reads the buffers when it closes the archive
        kept.reserve(kPictures + 1);
        const auto add = [&](const QByteArray &name, QByteArray bytes) {
            kept.push_back(std::move(bytes));
            // The last argument, 0, tells libzip not to free the bytes; they stay owned by the
            // kept list, which must outlive zip_close.
            zip_source_t *source = zip_source_buffer(zip, kept.back().constData(), kept.back().size(), 0);
            const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
            // JPEG and xlsx data are already compressed, so packing them again would cost time for
            // almost no gain.
            zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
        };
        for (int i = 0; i < kPictures; ++i) {
            // Hue and rectangle position vary with i, so neighbouring pictures differ: picture 5
            // has hue 5 and its rectangle starts at x = 65.
            QImage image(480, 360, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 160, 220));
            // The painter is a temporary that ends with this statement, so the drawing is complete
            // before the image is saved.
            QPainter(&image).fillRect(60 + i % 100, 60, 200, 160, Qt::darkBlue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 85);
            add("images/" + benchBarcode(i).toLatin1() + ".jpg", bytes);
        }
        add("market_data_catalog.xlsx", workbook);
        zip_close(zip);
    }
};

ImportWorld &importWorld()
{
    // The first use draws and encodes 15,000 pictures, so callers fetch the world before their
    // timed loop.
    static ImportWorld made;
    return made;
}

void BM_CatalogueAnalysis(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    bench::BenchShop shop;
    auto gateway = std::make_shared<DbGatewayImpl>(shop.database());
    DatasetImportService service(nullptr, gateway, w.folder.filePath(QStringLiteral("pictures")), {});
    // The mark covers the whole process since its start, including the building of the world, so
    // only growth past that shows up. Where no reading is available both values are 0, and so is
    // the counter.
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        const ParsedCatalogData data = test::awaitTask(service.analyzeFile(w.archive, {}), 600000);
        // A pass that dropped rows or pictures would look faster than it should, so the counts are
        // checked on each iteration.
        if (data.rows.size() != kRows || data.images.size() != kPictures)
            state.SkipWithError("the analysis lost rows or pictures");
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
}

// Reads a whole entry at once into a buffer of its uncompressed size. The name must exist in the
// archive, since the size to allocate comes from its record.
QByteArray bareEntry(zip_t *zip, const char *name)
{
    zip_stat_t stat;
    zip_stat(zip, name, 0, &stat);
    zip_file_t *file = zip_fopen(zip, name, 0);
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return bytes;
}

void BM_CatalogueAnalysis_Baseline(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    for (auto _ : state) {
        int error = 0;
        zip_t *outer = zip_open(w.archive.toUtf8().constData(), ZIP_RDONLY, &error);
        qint64 names = 0;
        // Adding up the name lengths makes the loop fetch each entry's name, and handing the sum
        // to DoNotOptimize keeps the compiler from dropping that work.
        for (zip_int64_t i = 0; i < zip_get_num_entries(outer, 0); ++i)
            names += qstrlen(zip_get_name(outer, zip_uint64_t(i), 0));
        const QByteArray workbook = bareEntry(outer, "market_data_catalog.xlsx");
        zip_close(outer);
        zip_error_t zipError;
        // The workbook is itself a zip archive and is opened from memory. The source points into
        // the byte array without copying it, so workbook has to live until inner is closed.
        zip_source_t *source = zip_source_buffer_create(workbook.constData(), workbook.size(), 0, &zipError);
        // On success the archive takes over the source and releases it when closed, so there is no
        // separate free.
        zip_t *inner = zip_open_from_source(source, ZIP_RDONLY, &zipError);
        qint64 cells = 0;
        for (const char *part : { "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml" }) {
            // A workbook may keep its texts inside the sheet and have no shared strings, so a
            // missing part is passed over.
            if (zip_name_locate(inner, part, 0) < 0)
                continue;
            QXmlStreamReader xml(bareEntry(inner, part));
            // Parses all the XML but only adds up text lengths: no rows are built and no cell is
            // matched to its column, which makes this a floor for the analysis and not an equal.
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::Characters)
                    cells += xml.text().size();
        }
        zip_close(inner);
        benchmark::DoNotOptimize(names + cells);
    }
}

void BM_CataloguePictures(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    const QString pictures = w.folder.filePath(QStringLiteral("prepared"));
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        // Each iteration starts with an empty folder, so no picture from an earlier pass is found
        // there. The removal is timed here and in the baseline alike.
        QDir(pictures).removeRecursively();
        QDir().mkpath(pictures);
        const PreparedCatalogFile prepared = catalog_prepare::prepareFile(w.archive, pictures, {});
        if (prepared.extractedImagePaths.size() != kPictures)
            state.SkipWithError("pictures were lost");
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
    QDir(pictures).removeRecursively();
}

void BM_CataloguePictures_Baseline(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    const QString pictures = w.folder.filePath(QStringLiteral("bare"));
    for (auto _ : state) {
        QDir(pictures).removeRecursively();
        QDir().mkpath(pictures);
        int error = 0;
        zip_t *zip = zip_open(w.archive.toUtf8().constData(), ZIP_RDONLY, &error);
        for (int i = 0; i < kPictures; ++i) {
            const QByteArray name = "images/" + benchBarcode(i).toLatin1() + ".jpg";
            QImage image;
            image.loadFromData(bareEntry(zip, name.constData()));
            // KeepAspectRatio fits the longer side: 480 by 360 becomes 320 by 240, which then sits
            // 40 pixels down on the white 320-pixel square.
            const QImage scaled = image.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QImage card(320, 320, QImage::Format_RGB32);
            card.fill(Qt::white);
            QPainter(&card).drawImage((320 - scaled.width()) / 2, (320 - scaled.height()) / 2, scaled);
            card.save(QDir(pictures).filePath(benchBarcode(i) + QStringLiteral(".jpg")), "JPEG", 70);
        }
        zip_close(zip);
    }
    QDir(pictures).removeRecursively();
}

void BM_CatalogueWrite(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    ImportStrategy strategy;
    strategy.addNewProducts = true;
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        // Opening and closing the shop stay out of the measured time. Each iteration needs a new
        // one: in a shop already filled, the rows would no longer be new products.
        state.PauseTiming();
        auto shop = std::make_unique<bench::BenchShop>();
        DbGatewayImpl gateway(shop->database());
        state.ResumeTiming();
        const auto counts = catalog_import::writeLegacy(gateway, w.rows, strategy, {});
        if (counts.success != kRows)
            state.SkipWithError("rows were lost");
        state.PauseTiming();
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
}

void BM_CatalogueWrite_Baseline(benchmark::State &state)
{
    ImportWorld &w = importWorld();
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<bench::BenchShop>();
        {
            // One product of another catalogue, so the outbox table exists as the program makes it.
            DbGatewayImpl gateway(shop->database());
            ImportStrategy seed;
            seed.addNewProducts = true;
            catalog_import::writeLegacy(gateway, { CatalogRow { QStringLiteral("bench-seed"), QStringLiteral("Tohum") } },
                                        seed, {});
        }
        SQLite::Database &db = shop->db();
        state.ResumeTiming();
        {
            // One transaction for all rows means one commit instead of 15,173. If the scope is
            // left before the commit, the destructor rolls everything back.
            SQLite::Transaction transaction(db);
            SQLite::Statement lookup(db, "SELECT id, quantity, price, description, image_url, is_active, "
                                         "is_deleted FROM products WHERE id = ? LIMIT 1");
            SQLite::Statement insert(db, "INSERT INTO products (id, name, description, brand, price, price_minor, "
                                         "purchase_price, purchase_price_minor, quantity, category, vat, is_active, "
                                         "is_deleted, is_synced, created_at, updated_at) "
                                         "VALUES (?, ?, ?, ?, ?, ?, 0.0, 0, ?, ?, ?, 1, 0, 0, ?, ?)");
            SQLite::Statement outbox(db, "INSERT INTO sync_outbox_v4 (mutation_id, entity_id, entity_type, operation, "
                                         "payload, base_revision, state, attempts, created_at) "
                                         "VALUES (?, ?, 'product', 'UPSERT', ?, 0, 'PENDING', 0, ?)");
            const std::string now = "2026-12-16T12:00:00.000";
            for (const CatalogRow &row : w.rows) {
                const std::string id = row.barcode.toStdString();
                lookup.bind(1, id);
                // The result decides nothing: the shop holds none of these ids yet, so no row is
                // found, and only the cost of asking counts.
                benchmark::DoNotOptimize(lookup.executeStep());
                lookup.reset();
                insert.bind(1, id);
                insert.bind(2, row.name.toStdString());
                insert.bind(3, row.brand.toStdString());
                insert.bind(4, row.brand.toStdString());
                insert.bind(5, row.price);
                // The price is written a second time in hundredths: 33.0 becomes 3300. Rounding
                // matters for a price such as 19.99, whose product with 100 falls just under 1999
                // and would be cut to 1998.
                insert.bind(6, static_cast<int64_t>(std::llround(row.price * 100)));
                insert.bind(7, static_cast<int64_t>(row.quantity));
                insert.bind(8, row.category.toStdString());
                insert.bind(9, row.vat);
                insert.bind(10, now);
                insert.bind(11, now);
                insert.exec();
                // SQLite takes no new values on a statement that has been run and not reset, so
                // each row ends with this.
                insert.reset();
                const Json payload { { "id", row.barcode }, { "name", row.name }, { "price", row.price },
                                     { "quantity", row.quantity }, { "category", row.category } };
                // The mutation id and the JSON payload are made for each row inside the timed
                // part, so their cost counts as part of the write.
                outbox.bind(1, crypto::uuidV4().toStdString());
                outbox.bind(2, id);
                outbox.bind(3, json::dump(payload));
                outbox.bind(4, now);
                outbox.exec();
                outbox.reset();
            }
            transaction.commit();
        } // the statements are finalised before the shop closes
        state.PauseTiming();
        shop.reset();
        state.ResumeTiming();
    }
}

// The products as the shop holds them after the import, each but the last 173 with its picture
// in a picture folder of its own.
struct ExportWorld
{
    QString pictures;
    QList<ProductEntity> products;

    // Unpacks the pictures from the import archive into separate files, because the exports find
    // each picture by its path. The files lie in the folder of w, so w must outlive this object.
    explicit ExportWorld(ImportWorld &w)
        : pictures(w.folder.filePath(QStringLiteral("export_pictures")))
    {
        QDir().mkpath(pictures);
        int error = 0;
        zip_t *zip = zip_open(w.archive.toUtf8().constData(), ZIP_RDONLY, &error);
        for (int i = 0; i < kRows; ++i) {
            const CatalogRow &row = w.rows[i];
            ProductEntity product;
            product.id = row.barcode;
            product.name = row.name;
            product.category = row.category;
            // The brand goes into the description, and it is the description that the bare exports
            // write to column 3.
            product.description = row.brand;
            product.price = row.price;
            product.vat = row.vat;
            product.quantity = double(row.quantity);
            if (i < kPictures) {
                const QString path = QDir(pictures).filePath(row.barcode + QStringLiteral(".jpg"));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                const QByteArray entry = "images/" + row.barcode.toLatin1() + ".jpg";
                file.write(bareEntry(zip, entry.constData()));
                // Set only for rows that have a picture; the bare exports use this field to decide
                // whether to add an image entry.
                product.imageUrl = path;
            }
            products.append(product);
        }
        zip_close(zip);
    }
};

ExportWorld &exportWorld()
{
    static ExportWorld made(importWorld());
    return made;
}

void BM_CatalogueExport(benchmark::State &state)
{
    ExportWorld &w = exportWorld();
    // The ".." puts the archive beside the picture folder and not in it, so the output does not
    // lie among the pictures.
    const QString path = QDir(w.pictures).filePath(QStringLiteral("../export.zip"));
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        catalog_export::writeArchive(w.products, { w.pictures }, path, {});
        benchmark::DoNotOptimize(QFileInfo(path).size());
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
    QFile::remove(path);
}

// The fairer floor of an export that goes to its file as it is made: libzip writes the same
// entries to a file, reading each picture from its own file as it packs it, nothing checked.
void BM_CatalogueExport_StreamedBaseline(benchmark::State &state)
{
    ExportWorld &w = exportWorld();
    const QByteArray path = QFile::encodeName(QDir(w.pictures).filePath(QStringLiteral("../bare_export.zip")));
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        XlsxWriter writer({ .constantMemory = true });
        writer.addSheet(QStringLiteral("market_data_catalog"));
        int error = 0;
        zip_t *zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (qsizetype i = 0; i < w.products.size(); ++i) {
            const ProductEntity &p = w.products[i];
            if (p.imageUrl) {
                // Offset 0 and length -1 mean the whole file. libzip reads it when the archive is
                // closed, so the pictures pass through memory in pieces and are not all held at
                // once.
                zip_source_t *source = zip_source_file(zip, QFile::encodeName(*p.imageUrl).constData(), 0, -1);
                const QByteArray name = "images/" + p.id.toUtf8() + ".jpg";
                const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
                zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
            }
            // Rows start at 1, which leaves row 0, the place of the headings, empty.
            const int row = int(i) + 1;
            writer.writeText(row, 0, p.id);
            writer.writeText(row, 1, p.name);
            writer.writeText(row, 2, p.category);
            writer.writeText(row, 3, p.description);
            writer.writeNumber(row, 4, p.price);
            // A product without a VAT rate is written with 18; the ones made here all have 20.
            writer.writeNumber(row, 5, p.vat.value_or(18));
            // Column 6 is written blank and the quantity goes to column 7.
            writer.writeText(row, 6, QString());
            writer.writeNumber(row, 7, p.quantity.toDouble());
        }
        const QByteArray workbook = writer.finish(); // libzip reads it at close
        // No compression method is set for this entry, so libzip applies its default, while the
        // pictures are stored as they are.
        zip_file_add(zip, "market_data_catalog.xlsx",
                     zip_source_buffer(zip, workbook.constData(), zip_uint64_t(workbook.size()), 0), ZIP_FL_ENC_UTF_8);
        zip_close(zip);
        benchmark::DoNotOptimize(QFileInfo(QFile::decodeName(path)).size());
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
    QFile::remove(QFile::decodeName(path));
}

void BM_CatalogueExport_Baseline(benchmark::State &state)
{
    ExportWorld &w = exportWorld();
    const qint64 peakBefore = processPeakResidentBytes().value_or(0);
    for (auto _ : state) {
        XlsxWriter writer({ .constantMemory = true });
        writer.addSheet(QStringLiteral("market_data_catalog"));
        // Holds every picture and the workbook at once, so the peak of this baseline is at least
        // their total size.
        std::vector<std::pair<QByteArray, QByteArray>> entries; // libzip reads them at close
        entries.reserve(size_t(w.products.size()) + 1);
        for (qsizetype i = 0; i < w.products.size(); ++i) {
            const ProductEntity &p = w.products[i];
            if (p.imageUrl) {
                QFile file(*p.imageUrl);
                file.open(QIODevice::ReadOnly);
                entries.emplace_back("images/" + p.id.toUtf8() + ".jpg", file.readAll());
            }
            const int row = int(i) + 1;
            writer.writeText(row, 0, p.id);
            writer.writeText(row, 1, p.name);
            writer.writeText(row, 2, p.category);
            writer.writeText(row, 3, p.description);
            writer.writeNumber(row, 4, p.price);
            writer.writeNumber(row, 5, p.vat.value_or(18));
            writer.writeText(row, 6, QString());
            writer.writeNumber(row, 7, p.quantity.toDouble());
        }
        entries.emplace_back("market_data_catalog.xlsx", writer.finish());
        zip_error_t error;
        // With no initial data, the source is an empty buffer in memory that libzip grows as it
        // writes the archive.
        zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
        // zip_close gives up the archive's own reference to the target. This second one keeps the
        // finished bytes readable afterwards, until zip_source_free below.
        zip_source_keep(target);
        zip_t *zip = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
        for (size_t i = 0; i < entries.size(); ++i) {
            zip_source_t *source = zip_source_buffer(zip, entries[i].second.constData(),
                                                     zip_uint64_t(entries[i].second.size()), 0);
            const zip_int64_t index = zip_file_add(zip, entries[i].first.constData(), source, ZIP_FL_ENC_UTF_8);
            // The workbook was added after the pictures, so the test leaves out just that last
            // entry from being stored uncompressed.
            if (i + 1 < entries.size())
                zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        zip_close(zip);
        zip_source_open(target);
        // The position at the end is the size of the archive, needed before the buffer for it can
        // be allocated.
        zip_source_seek(target, 0, SEEK_END);
        QByteArray archive(qsizetype(zip_source_tell(target)), Qt::Uninitialized);
        zip_source_seek(target, 0, SEEK_SET);
        // While this copy is made the archive exists twice, in the target and in the byte array,
        // which also counts towards the peak.
        zip_source_read(target, archive.data(), zip_uint64_t(archive.size()));
        zip_source_close(target);
        zip_source_free(target);
        benchmark::DoNotOptimize(archive.size());
    }
    state.counters["peak_growth_MB"] = double(processPeakResidentBytes().value_or(0) - peakBefore) / 1048576.0;
}

} // namespace
} // namespace korvane

// Benchmarks run in the order registered here, and the high-water mark never falls, so
// peak_growth_MB shows only what a benchmark adds above everything run before it: after a peak of
// 500 MB, one that needs 400 MB reports 0. Moving a line can therefore change the counters of
// others. Elapsed time is used, which also covers work done on other threads.
BENCHMARK(korvane::BM_CatalogueAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_CatalogueAnalysis_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_CataloguePictures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_CataloguePictures_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_CatalogueWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_CatalogueWrite_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_CatalogueExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Before the in-memory baseline, whose peak would hide this one's.
BENCHMARK(korvane::BM_CatalogueExport_StreamedBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_CatalogueExport_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
