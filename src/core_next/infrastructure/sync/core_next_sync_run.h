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
    // Asked to renew the session after a 401 (none: a 401 stands).
    SyncV4HttpClient::UnauthorizedHook onUnauthorized;
    // The pull ended on a 401 that the hook could not cure: the token is refused for good.
    std::function<void()> onTokenRefused;
    std::shared_ptr<CoreAppDatabase> database;
    // The legacy pull's cursor, carried over while the Core Next one is still 0; may throw.
    std::function<qint64()> legacyCursor;
    std::chrono::milliseconds timeout = SyncV4HttpClient::kDefaultTimeout;
    std::chrono::milliseconds retryPause { 50 };
};

// "…/api/v1" becomes "…/api/v4/sync"; an address already ending so is kept; any other gets it
// appended. Trailing slashes go first.
QString coreNextSyncBaseAddress(QString apiBase);

// Throws what the push's first read throws, and what failed the pull: its SyncException as it
// came (kind and status kept), or the error of applying a page.
QCoro::Task<> runCoreNextSync(CoreNextSyncRunSetup setup);

} // namespace korvane::core_next
