#pragma once

// The pull side of the Core Next sync: pages of the server's changes applied to the Core Next
// database, one transaction per page. Another workstation's sale or refund moves stock exactly
// once; customers and products are copied from the server with the effects of local changes the
// server has not seen yet added back. A record whose local change still waits to be sent keeps
// its local form, and the saved cursor stays before it, so the change comes back once the local
// event has gone.

#include "core_next/infrastructure/sync/sync_v4_http_client.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace korvane::core_next {

class CoreAppDatabase;

// What local work the server's figures do not contain yet.
class SyncV4UnreflectedDeltaHelper
{
public:
    // Kuruş to add to a pulled balance (debt is negative).
    static qint64 calculateUnreflectedCustomerDelta(DbExecutor &tx, const QString &customerId,
                                                    qint64 revision, const QString &createdAt);
    // Quantity to take from a pulled stock, in the product's stock unit.
    static double calculateUnreflectedSoldQty(DbExecutor &tx, const QString &productId,
                                              qint64 revision, const QString &createdAt);
};

struct PullIngestionResult
{
    int products = 0;
    int customers = 0;
    int sales = 0;
    int refunds = 0;
    bool success = true;
    // The highest cursor the page reached, whether or not all of it could be saved.
    qint64 reachedCursor = 0;
};

class SyncV4PullIngestionService
{
public:
    static inline const QString kCursorKey = QStringLiteral("sync_pull_cursor");

    SyncV4PullIngestionService(std::shared_ptr<CoreAppDatabase> database, QString localDeviceId);

    // Applies the page in one transaction; a StateError when a sale or refund arrives while this
    // workstation has no device id, before anything is written.
    PullIngestionResult ingestPull(const SyncPullResponseDto &page);
    qint64 getSavedCursor(DbExecutor *tx = nullptr);

private:
    void saveCursor(DbExecutor &tx, qint64 cursor);
    void ingestSale(DbExecutor &tx, const SyncPullChange &change, bool refund);
    void ingestCustomer(DbExecutor &tx, const SyncPullChange &change, bool deletion);
    void ingestProduct(DbExecutor &tx, const SyncPullChange &change, bool deletion);

    std::shared_ptr<CoreAppDatabase> m_database;
    QString m_localDeviceId;
};

struct PullBatchResult
{
    bool success = false;
    qint64 cursor = 0;
    int received = 0;
    bool moreAvailable = false;
    QString error;
    // Repeating the same request cannot help.
    bool permanent = false;
    // What failed the batch: the pull's SyncException, or the error of applying the page.
    std::exception_ptr failure;
};

struct PullWorkerResult
{
    bool success = false;
    // The batch that ended a failed run.
    std::optional<PullBatchResult> failedBatch;
};

class SyncV4PullWorker
{
public:
    SyncV4PullWorker(std::shared_ptr<SyncV4HttpClient> client,
                     std::shared_ptr<SyncV4PullIngestionService> ingestion,
                     int pageSize = 200,
                     int retries = 3,
                     std::chrono::milliseconds retryPause = std::chrono::milliseconds(50));

    // StateError "pull_worker_busy" while a run of this worker is going.
    QCoro::Task<PullWorkerResult> pullAll();
    // One page from `from`, else from the saved cursor; never throws.
    QCoro::Task<PullBatchResult> pullSingleBatch(std::optional<qint64> from = std::nullopt);

private:
    std::shared_ptr<SyncV4HttpClient> m_client;
    std::shared_ptr<SyncV4PullIngestionService> m_ingestion;
    int m_pageSize;
    int m_retries;
    std::chrono::milliseconds m_retryPause;
    bool m_busy = false;
};

} // namespace korvane::core_next
