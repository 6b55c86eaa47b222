#include "infrastructure/catalog_transfer/dataset_import_service.h"

#include "domain/repositories/i_product_repository.h"
#include "domain/services/barcode_standard.h"
#include "infrastructure/catalog_transfer/catalog_export.h"
#include "infrastructure/catalog_transfer/catalog_file_preparer.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "domain/services/telemetry_service.h"
#include "platform/async/async.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/process_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

namespace korvane {

namespace {

// Progress of a worker, mapped into the caller's slice and handed to the GUI thread.
CatalogProgress relayedProgress(const CatalogProgress &progress, double from, double span)
{
    if (!progress)
        return {};
    return [progress, from, span](double value, const QString &status) {
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [progress, value = from + span * value, status] { progress(value, status); },
                Qt::QueuedConnection);
    };
}

void importReport(const CatalogProgress &progress, double value, const QString &status)
{
    if (progress)
        progress(value, status);
}

constexpr qsizetype kMaxInMemoryArchive = 104'857'600;

// Resident memory of the process in bytes; 0 where the platform does not tell it.
qint64 importResidentBytes()
{
    return processResidentBytes().value_or(0);
}

// Time and memory of one import, so a very large catalogue can be diagnosed from the log.
class ImportRunFigures
{
public:
    ImportRunFigures()
        : m_start(importResidentBytes())
        , m_peak(m_start)
    {
        m_clock.start();
    }

    void sample() { m_peak = std::max(m_peak, importResidentBytes()); }

    void logSuccess(qsizetype rows) { log(Json { { "rows", rows } }, QStringLiteral("success"), {}); }
    void logFailure(const std::exception_ptr &error)
    {
        log(Json::object(), QStringLiteral("failed"), ErrorInfo::from(error).text);
    }

private:
    static QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 2); }

    void log(Json fields, const QString &status, const std::optional<QString> &error)
    {
        const qint64 end = importResidentBytes();
        m_peak = std::max(m_peak, end);
        fields["time_ms"] = m_clock.elapsed();
        fields["start_rss_mb"] = megabytes(m_start);
        fields["peak_rss_mb"] = megabytes(m_peak);
        fields["end_rss_mb"] = megabytes(end);
        fields["status"] = status;
        if (error)
            fields["error"] = *error;
        TelemetryService::instance().logEvent(QStringLiteral("import"), fields);
    }

    QElapsedTimer m_clock;
    qint64 m_start;
    qint64 m_peak;
};

void removeRunFiles(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

} // namespace

DatasetImportService::DatasetImportService(std::shared_ptr<IProductRepository> repository,
                                           std::shared_ptr<DbGateway> legacyGateway,
                                           QString imageFolder, QStringList pictureFolders)
    : m_repository(std::move(repository))
    , m_legacy(std::move(legacyGateway))
    , m_imageFolder(std::move(imageFolder))
    , m_pictureFolders(std::move(pictureFolders))
{ }

QCoro::Task<ParsedCatalogData> DatasetImportService::analyzeFile(QString path, CatalogProgress progress)
{
    importReport(progress, 0.02, QStringLiteral("Katalog dosyası hazırlanıyor..."));
    auto prepare = runInWorker([path, relay = relayedProgress(progress, 0.02, 0.58)] {
        return catalog_prepare::prepareFile(path, std::nullopt, relay);
    });
    const PreparedCatalogFile prepared = co_await prepare;
    importReport(progress, 0.62, QStringLiteral("Excel tablosu çözümleniyor..."));
    auto parse = runInWorker([bytes = prepared.excelBytes, relay = relayedProgress(progress, 0.62, 0.38)] {
        return catalog_workbook::parseWorkbook(bytes, relay);
    });
    ParsedCatalogData data = co_await parse;
    for (const QString &key : prepared.imageBarcodes)
        data.images.insert(key, QByteArray());
    data.skippedImages = prepared.skippedImages;
    importReport(progress, 1.0, QStringLiteral("Çözümleme tamamlandı."));
    co_return data;
}

QCoro::Task<QMap<QString, int>> DatasetImportService::importFromFile(QString path, CatalogProgress progress,
                                                                     ImportStrategy strategy,
                                                                     bool readyCatalog)
{
    ImportRunFigures figures;
    importReport(progress, 0.01, QStringLiteral("Excel ve görseller hazırlanıyor..."));
    auto prepare = runInWorker([path, folder = m_imageFolder, relay = relayedProgress(progress, 0.01, 0.29)] {
        return catalog_prepare::prepareFile(path, folder, relay);
    });
    const PreparedCatalogFile prepared = co_await prepare;
    // Pictures of this run live in a folder of its own: removing them on failure can never
    // take a picture another product still shows.
    try {
        // The prepared workbook is read as it stands rather than wrapped into an archive in
        // memory, so a workbook above the in-memory limit (up to 150 MiB) still comes in.
        importReport(progress, 0.335, QStringLiteral("Katalog ayrıştırılması başlatılıyor..."));
        auto parse = runInWorker([bytes = prepared.excelBytes, relay = relayedProgress(progress, 0.335, 0.175)] {
            return catalog_workbook::parseWorkbook(bytes, relay);
        });
        const ParsedCatalogData data = co_await parse;
        figures.sample();
        importReport(progress, 0.51, QStringLiteral("Katalog dosyaları çözümlendi."));

        catalog_import::ImageSources images;
        for (const QString &key : prepared.imageBarcodes)
            images.keys.insert(key);
        for (auto it = prepared.extractedImagePaths.cbegin(); it != prepared.extractedImagePaths.cend(); ++it)
            images.keys.insert(it.key());
        images.paths = prepared.extractedImagePaths;
        images.pictureFolders = m_pictureFolders;
        const QList<CatalogRow> rows = catalog_import::deduplicate(data.rows, readyCatalog);

        importReport(progress, 0.615, QStringLiteral("Veritabanı kayıt işlemi hazırlanıyor..."));
        auto writing = writeRows(rows, strategy, images, progress, 0.615, 0.385);
        const int success = co_await writing;
        importReport(progress, 1.0, QStringLiteral("İçe aktarma başarıyla tamamlandı."));
        figures.logSuccess(rows.size());
        co_return QMap<QString, int> { { QStringLiteral("success"), success },
                                       { QStringLiteral("error"), 0 },
                                       { QStringLiteral("imageError"), prepared.skippedImages } };
    } catch (...) {
        removeRunFiles(prepared.extractedImagePaths.values());
        figures.logFailure(std::current_exception());
        throw;
    }
}

QCoro::Task<QMap<QString, int>> DatasetImportService::importFromZip(QByteArray archive, CatalogProgress progress,
                                                                    ImportStrategy strategy,
                                                                    QHash<QString, QString> extractedImagePaths,
                                                                    bool readyCatalog)
{
    if (archive.size() > kMaxInMemoryArchive)
        throw AppError(QStringLiteral("Dosya boyutu sınırlandırılmıştır (Maks 100MB)."));
    ImportRunFigures figures;
    QStringList written = extractedImagePaths.values();
    try {
        importReport(progress, 0.05, QStringLiteral("Katalog ayrıştırılması başlatılıyor..."));
        auto parse = runInWorker([bytes = std::move(archive), relay = relayedProgress(progress, 0.05, 0.25)] {
            return catalog_workbook::parseArchiveBytes(bytes, relay);
        });
        const ParsedCatalogData data = co_await parse;
        figures.sample();
        importReport(progress, 0.3, QStringLiteral("Katalog dosyaları çözümlendi."));

        catalog_import::ImageSources images;
        images.paths = extractedImagePaths;
        images.pictureFolders = m_pictureFolders;
        for (auto it = data.images.cbegin(); it != data.images.cend(); ++it)
            images.keys.insert(it.key());
        for (auto it = extractedImagePaths.cbegin(); it != extractedImagePaths.cend(); ++it)
            images.keys.insert(it.key());
        const QList<CatalogRow> rows = catalog_import::deduplicate(data.rows, readyCatalog);

        if (!data.images.isEmpty()) {
            // The archive's pictures go into a folder of this run's own, under new names, so
            // no picture another product shows is replaced or, on failure, removed.
            const QString folder = catalog_prepare::createRunFolder(m_imageFolder);
            const qsizetype n = data.images.size();
            qsizetype i = 0;
            for (auto it = data.images.cbegin(); it != data.images.cend(); ++it) {
                const QString target = QDir(folder).filePath(it.key() + QStringLiteral(".jpg"));
                QFile file(target);
                if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
                    throw AppError(QStringLiteral("Görsel kaydedilemedi: ") + target);
                written.append(target);
                if (!images.paths.contains(it.key()))
                    images.paths.insert(it.key(), target);
                if (++i % 50 == 0)
                    importReport(progress, 0.3 + 0.15 * double(i) / double(n),
                                 QStringLiteral("Görseller kaydediliyor: %1 / %2...").arg(i).arg(n));
            }
        }

        importReport(progress, 0.45, QStringLiteral("Veritabanı kayıt işlemi hazırlanıyor..."));
        auto writing = writeRows(rows, strategy, images, progress, 0.45, 0.55);
        const int success = co_await writing;
        importReport(progress, 1.0, QStringLiteral("İçe aktarma başarıyla tamamlandı."));
        figures.logSuccess(rows.size());
        co_return QMap<QString, int> { { QStringLiteral("success"), success },
                                       { QStringLiteral("error"), 0 } };
    } catch (...) {
        removeRunFiles(written);
        figures.logFailure(std::current_exception());
        throw;
    }
}

QCoro::Task<int> DatasetImportService::writeRows(QList<CatalogRow> rows, ImportStrategy strategy,
                                                catalog_import::ImageSources images,
                                                CatalogProgress progress, double from, double span)
{
    auto *legacy = dynamic_cast<DbGatewayImpl *>(m_legacy.get());
    if (!legacy)
        co_return m_legacy ? catalog_import::writeLegacy(*m_legacy, rows, strategy, images).success
                           : writeThroughRepository(rows, strategy, images);
    // Refused here, before the worker starts, while a cut-off or a backup holds the file.
    legacy->database().waitForWriteLock(QStringLiteral("catalog_import"));
    // The file is created or brought up to date by the GUI thread's own opening; the worker
    // only ever opens a file that stands.
    legacy->database().openConnection();
    const CatalogProgress relay = relayedProgress(progress, from, span);
    catalog_import::WriteProgress counted;
    if (relay)
        counted = [relay](qsizetype done, qsizetype total) {
            relay(total > 0 ? double(done) / double(total) : 1.0,
                  QStringLiteral("Veritabanına kaydediliyor: %1 / %2 ürün...").arg(done).arg(total));
        };
    // The counter's writes go between the worker's steps instead of waiting for all of them.
    const LocalDatabase::WorkerWrite underWay(legacy->database());
    auto writing = runInWorker([path = legacy->database().path(), rows = std::move(rows),
                                strategy, images = std::move(images), counted,
                                counter = legacy->database().writesUnderWay()] {
        return catalog_import::writeLegacyFile(path, rows, strategy, images, counted, counter)
                .success;
    });
    const int success = co_await writing;
    co_return success;
}

int DatasetImportService::writeThroughRepository(const QList<CatalogRow> &rows,
                                                 const ImportStrategy &strategy,
                                                 const catalog_import::ImageSources &images)
{
    const bool merge = strategy.duplicateResolution == DuplicateResolution::merge;
    int success = 0;
    for (const CatalogRow &row : rows) {
        const std::optional<QString> image = catalog_import::imageReferenceFor(row, images);
        std::optional<ProductEntity> found = m_repository->findById(row.barcode);
        if (!found)
            if (const auto other = BarcodeStandard::equivalent(row.barcode))
                found = m_repository->findById(*other);
        if (found) {
            if (strategy.duplicateResolution == DuplicateResolution::skip || !strategy.updateExistingProducts)
                continue;
            ProductEntity product = *found;
            product.name = row.name;
            product.category = row.category;
            if (strategy.updateDescriptions)
                product.description = row.brand;
            if (strategy.updatePrices)
                product.price = row.price;
            if (merge)
                product.quantity = catalog_import::mergedStock(found->quantity, row.quantity);
            else if (strategy.updateStock)
                product.quantity = Number(row.quantity);
            if (strategy.updateImages && image)
                product.imageUrl = image;
            m_repository->update(product, std::nullopt, found);
            ++success;
        } else if (strategy.addNewProducts) {
            ProductEntity product;
            product.id = row.barcode;
            product.name = row.name;
            product.description = row.brand;
            product.price = row.price;
            product.quantity = Number(row.quantity);
            product.category = row.category;
            product.vat = row.vat;
            product.imageUrl = image;
            m_repository->create(product);
            ++success;
        }
    }
    return success;
}

QCoro::Task<> DatasetImportService::exportToZip(QString path, std::function<void(double)> progress)
{
    if (progress)
        progress(0.05);
    const QList<ProductEntity> products = m_repository->findAll();
    if (progress)
        progress(0.1);
    // Pictures are read and packed on a worker; only plain values cross.
    std::function<void(double)> relay;
    if (progress)
        relay = [progress](double value) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [progress, value] { progress(value); },
                                      Qt::QueuedConnection);
        };
    auto build = runInWorker([products, folders = m_pictureFolders, path, relay] {
        catalog_export::writeArchive(products, folders, path, relay);
    });
    co_await build;
}

} // namespace korvane
