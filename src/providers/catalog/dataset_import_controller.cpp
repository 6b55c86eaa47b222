/*
 * Runs catalogue analysis, import and export through a service looked up in the container at the
 * start of each run, and refreshes the product views after an import. The service is built over
 * the product repository in use. An import that fails leaves by exception before the refresh, so
 * the views are then left as they were.
 */
#include "providers/catalog/dataset_import_controller.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "platform/errors/app_error.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"

namespace korvane {

const Provider<DatasetImportService> datasetImportServiceProvider {
    "datasetImportServiceProvider",
    [](Ref &ref) {
        auto repository = ref.watch(productRepositoryProvider);
        std::shared_ptr<DbGateway> legacy;
        // The cast picks the write path: the gateway is fetched, and watched, only for the SQLite
        // repository. With any other repository the pointer stays null.
        if (std::dynamic_pointer_cast<SqliteProductRepository>(repository))
            legacy = ref.watch(dbGatewayProvider);
        // value(0) gives a null string for an empty list, where at(0) would assert.
        const QStringList folders = ProductImageFiles::pictureFolders();
        return std::make_shared<DatasetImportService>(
                std::move(repository), std::move(legacy), folders.value(0), folders);
    }
};

const Provider<DatasetImportController> datasetImportControllerProvider {
    "datasetImportControllerProvider",
    [](Ref &ref) {
        return std::make_shared<DatasetImportController>(ref.container());
    }
};

namespace {

std::shared_ptr<DatasetImportService> serviceOf(const QPointer<Container> &container)
{
    // The QPointer turns null once the container is destroyed. The callers are coroutines, so this
    // exception reaches whoever awaits their task.
    if (!container)
        throw AppError(QStringLiteral("Uygulama kapanırken katalog işlemi başlatılamaz."));
    return container->read(datasetImportServiceProvider);
}

} // namespace

DatasetImportController::DatasetImportController(Container &container)
    : m_container(&container)
{ }

QCoro::Task<ParsedCatalogData> DatasetImportController::analyzeFile(QString path,
                                                                    CatalogProgress progress)
{
    // The service is held for the whole run: an invalidation meanwhile must not free it.
    auto service = serviceOf(m_container);
    auto task = service->analyzeFile(std::move(path), std::move(progress));
    ParsedCatalogData data = co_await task;
    co_return data;
}

QCoro::Task<QMap<QString, int>> DatasetImportController::importFromFile(QString path,
                                                                        CatalogProgress progress,
                                                                        ImportStrategy strategy,
                                                                        bool readyCatalog)
{
    auto service = serviceOf(m_container);
    auto task
            = service->importFromFile(std::move(path), std::move(progress), strategy, readyCatalog);
    QMap<QString, int> result = co_await task;
    // This goes through the controller after the wait, so whoever starts an import must keep the
    // controller alive until it ends.
    invalidateProductCaches();
    co_return result;
}

QCoro::Task<> DatasetImportController::exportToZip(QString path,
                                                   std::function<void(double)> progress)
{
    auto service = serviceOf(m_container);
    auto task = service->exportToZip(std::move(path), std::move(progress));
    co_await task;
}

void DatasetImportController::invalidateProductCaches()
{
    // The container may have gone away while the import ran; then there is no view left to
    // refresh.
    if (!m_container)
        return;
    Container &container = *m_container;
    try {
        container.read(productSearchQueryProvider)->setState(QString());
        container.read(productCategoryFilterProvider)->setState(std::nullopt);
    } catch (...) {
        // A filter that cannot be reset only leaves the list filtered; the reload below matters.
    }
    // The products screen's own list is invalidated here because afterCatalogueWrite leaves it
    // out.
    container.invalidate(productRepositoryProvider);
    container.invalidate(productsControllerProvider);
    afterCatalogueWrite(container);
}

} // namespace korvane
