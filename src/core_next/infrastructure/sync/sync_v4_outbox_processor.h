#pragma once

// Sends one batch of the Core Next database's waiting sync events and writes the server's verdict
// on each back into its row: acknowledged, in conflict, rejected, or waiting for another attempt.

#include "core_next/infrastructure/sync/sync_v4_http_client.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane::core_next {

class CoreAppDatabase;

struct OutboxProcessResult
{
    // The failure of the batch; none when it went through or nothing waited.
    std::optional<QString> error;
};

class SyncV4OutboxProcessor
{
public:
    static constexpr int kBatchSize = 100;
    static constexpr int kMaxAttempts = 25;

    SyncV4OutboxProcessor(std::shared_ptr<CoreAppDatabase> database,
                          std::shared_ptr<SyncV4HttpClient> client);

    // Database errors of the first read reach the caller; push failures are written to the rows
    // and answered as the error text.
    QCoro::Task<OutboxProcessResult> processOutbox();

    // The id the server knows the event under: a UUID as it is, anything else as its name-based
    // UUID in the OID namespace.
    static QString serverMutationId(const QString &eventId);
    static bool isFatalRejection(const QString &code);

private:
    QList<SyncMutation> waitingBatch();
    void applyVerdicts(const QList<SyncMutation> &batch, const SyncPushResponseDto &answer);
    // Every event of the batch failed alike; fatal ones are rejected for good.
    void recordBatchFailure(const QList<SyncMutation> &batch, bool fatal, const QString &text);

    std::shared_ptr<CoreAppDatabase> m_database;
    std::shared_ptr<SyncV4HttpClient> m_client;
};

} // namespace korvane::core_next
