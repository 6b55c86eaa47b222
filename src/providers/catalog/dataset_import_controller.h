#pragma once

#include "infrastructure/catalog_transfer/dataset_import_service.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>

#include <memory>

namespace korvane {

// The catalogue import service over the product catalogue in use: the legacy catalogue writes in
// one gateway transaction, any other through its repository. Rebuilt whenever the repository is.
extern const Provider<DatasetImportService> datasetImportServiceProvider;

// What the catalogue screens call: the service's runs, and after an import the refresh of every
// view that reads products.
class DatasetImportController
{
public:
    explicit DatasetImportController(Container &container);

    QCoro::Task<ParsedCatalogData> analyzeFile(QString path, CatalogProgress progress);
    QCoro::Task<QMap<QString, int>> importFromFile(QString path,
                                                   CatalogProgress progress,
                                                   ImportStrategy strategy,
                                                   bool readyCatalog);
    QCoro::Task<> exportToZip(QString path, std::function<void(double)> progress);

    // The products screen's search and category are cleared so the new catalogue shows in full,
    // then every product list reads the catalogue again.
    void invalidateProductCaches();

private:
    QPointer<Container> m_container;
};

extern const Provider<DatasetImportController> datasetImportControllerProvider;

} // namespace korvane
