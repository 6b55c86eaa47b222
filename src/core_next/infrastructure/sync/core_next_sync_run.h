#pragma once

// One Core Next sync run: the waiting events pushed, then the server's changes pulled into the
// Core Next database. The start-up's default run and the cut-over's run share it, each over the
// database it opened.

#include "core_next/infrastructure/sync/sync_v4_http_client.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

struct CoreNextSyncRunSetup
{
    // The API base the program talks to ("…/api/v1").
    QString apiBase;
    // None or empty: the installation is not activated and the run does nothing.
    QString deviceActivationId;
    QString deviceId;
    SyncV4HttpClient::AccessTokenSource accessToken;
    std::shared_ptr<CoreAppDatabase> database;
    // The legacy pull's cursor, carried over while the Core Next one is still 0; may throw.
    std::function<qint64()> legacyCursor;
    std::chrono::milliseconds timeout = SyncV4HttpClient::kDefaultTimeout;
    std::chrono::milliseconds retryPause { 50 };
};

// "…/api/v1" becomes "…/api/v4/sync"; an address already ending so is kept; any other gets it
// appended. Trailing slashes go first.
QString coreNextSyncBaseAddress(QString apiBase);

// Throws what the push's first read or the pull throws; a failed pull is a SyncException with
// the failure's text.
QCoro::Task<> runCoreNextSync(CoreNextSyncRunSetup setup);

} // namespace korvane::core_next
