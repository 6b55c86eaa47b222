#include "infrastructure/catalog_transfer/dataset_import_service.h"

#include "domain/repositories/i_product_repository.h"
#include "domain/services/barcode_standard.h"
#include "infrastructure/catalog_transfer/catalog_export.h"
#include "infrastructure/catalog_transfer/catalog_file_preparer.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "platform/async/async.h"

#include <QCoreApplication>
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
    importReport(progress, 0.01, QStringLiteral("Excel ve görseller hazırlanıyor..."));
    auto prepare = runInWorker([path, folder = m_imageFolder, relay = relayedProgress(progress, 0.01, 0.29)] {
        return catalog_prepare::prepareFile(path, folder, relay);
    });
    const PreparedCatalogFile prepared = co_await prepare;
    // Pictures of this run live in a folder of its own: removing them on failure can never
    // take a picture another product still shows.
    const auto removePrepared = [&prepared] {
        for (const QString &file : prepared.extractedImagePaths)
            QFile::remove(file);
    };
    try {
        importReport(progress, 0.335, QStringLiteral("Katalog ayrıştırılması başlatılıyor..."));
        auto parse = runInWorker([bytes = prepared.excelBytes, relay = relayedProgress(progress, 0.335, 0.175)] {
            return catalog_workbook::parseWorkbook(bytes, relay);
        });
        const ParsedCatalogData data = co_await parse;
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
        int success = 0;
        if (m_legacy)
            success = catalog_import::writeLegacy(*m_legacy, rows, strategy, images).success;
        else
            success = writeThroughRepository(rows, strategy, images);
        importReport(progress, 1.0, QStringLiteral("İçe aktarma başarıyla tamamlandı."));
        co_return QMap<QString, int> { { QStringLiteral("success"), success },
                                       { QStringLiteral("error"), 0 },
                                       { QStringLiteral("imageError"), prepared.skippedImages } };
    } catch (...) {
        removePrepared();
        throw;
    }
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
                product.quantity = Number(qint64(found->quantity.toDouble()) + row.quantity);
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

QCoro::Task<QByteArray> DatasetImportService::exportToZip(std::function<void(double)> progress)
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
    auto build = runInWorker([products, folders = m_pictureFolders, relay] {
        return catalog_export::buildArchive(products, folders, relay);
    });
    co_return co_await build;
}

} // namespace korvane
