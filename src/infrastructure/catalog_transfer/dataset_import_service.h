#pragma once

#include "infrastructure/catalog_transfer/catalog_data.h"
#include "infrastructure/catalog_transfer/catalog_import_writer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>

#include <memory>

namespace korvane {

class DbGateway;
class IProductRepository;

// Brings a catalogue file into the product catalogue and writes the catalogue out as an archive.
// Checking the file, unpacking and preparing pictures and reading the workbook run on worker
// threads; progress comes back on the GUI thread. With the legacy catalogue in use
// (`legacyGateway` given) the rows are written in one transaction on a worker thread's own
// connection, each chunk's count reported on the GUI thread as it goes; else row by row
// through the repository on the GUI thread.
class DatasetImportService
{
public:
    DatasetImportService(std::shared_ptr<IProductRepository> repository,
                         std::shared_ptr<DbGateway> legacyGateway, QString imageFolder,
                         QStringList pictureFolders);

    // A preview: the rows and the picture keys, nothing decoded or written.
    QCoro::Task<ParsedCatalogData> analyzeFile(QString path, CatalogProgress progress);
    // {"success": inserted + updated, "error": 0, "imageError": unusable pictures}. On failure
    // the pictures this run prepared are removed and nothing of it stays in the catalogue.
    QCoro::Task<QMap<QString, int>> importFromFile(QString path, CatalogProgress progress,
                                                   ImportStrategy strategy, bool readyCatalog);
    // A catalogue held in memory (a zip of a workbook and pictures, or a bare workbook) of at
    // most 100 MiB; `extractedImagePaths` are pictures already prepared on disk for it, removed
    // with the run's own when it fails. {"success", "error": 0}.
    QCoro::Task<QMap<QString, int>> importFromZip(QByteArray archive, CatalogProgress progress,
                                                  ImportStrategy strategy,
                                                  QHash<QString, QString> extractedImagePaths,
                                                  bool readyCatalog);
    // Writes the catalogue's archive to `path` (see catalog_export::writeArchive).
    QCoro::Task<> exportToZip(QString path, std::function<void(double)> progress);

private:
    std::shared_ptr<IProductRepository> m_repository;
    std::shared_ptr<DbGateway> m_legacy;
    QString m_imageFolder;
    QStringList m_pictureFolders;

    // Reports "Veritabanına kaydediliyor: k / n ürün..." from `from` to `from + span`.
    QCoro::Task<int> writeRows(QList<CatalogRow> rows, ImportStrategy strategy,
                               catalog_import::ImageSources images, CatalogProgress progress,
                               double from, double span);
    int writeThroughRepository(const QList<CatalogRow> &rows, const ImportStrategy &strategy,
                               const catalog_import::ImageSources &images);
};

} // namespace korvane
