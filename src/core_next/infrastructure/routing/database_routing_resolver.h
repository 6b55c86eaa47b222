#pragma once

// Whether the program may be routed to the Core Next file: read-only checks on the file, which is
// never created, repaired or written here. A missing file leads back to the legacy database
// rather than to an empty new one.

#include "core_next/infrastructure/routing/routing_deadline.h"

#include <QString>

namespace korvane::core_next {

enum class RoutingDecision {
    targetSelected, // the Core Next file may be used
    legacyFallback, // stay on the legacy database; nothing is wrong with it
    blockedFailClosed, // stay on the legacy database: the Core Next file failed a safety check
};

QString routingDecisionName(RoutingDecision decision);

struct DatabaseRoutingResult
{
    RoutingDecision decision = RoutingDecision::legacyFallback;
    // The Core Next path when selected, else the legacy path.
    QString path;
    QString reason;

    QString toString() const;
};

struct DatabaseRoutingCheckOptions
{
    // Opens the file read-only; openReadOnlyDatabase when empty.
    ReadOnlyDatabaseFactory dbFactory;
    // The start's one integrity check of this file already passed (the cut-over gate's).
    bool integrityVerified = false;
    // Interrupts the checks at the start's limit; none: no limit.
    const RoutingDeadline *deadline = nullptr;
};

class DatabaseRoutingResolver
{
public:
    static inline const QString kRequiredTables[] = {
        QStringLiteral("products"), QStringLiteral("customers"), QStringLiteral("sales"),
        QStringLiteral("ledger_entries"), QStringLiteral("sync_events")
    };

    // Never throws; every failure is an answer. The connection is closed before it returns.
    static DatabaseRoutingResult resolve(const QString &legacyDbPath,
                                         const QString &requestedTenantId,
                                         const QString &coreNextPath,
                                         const DatabaseRoutingCheckOptions &options = {});
};

} // namespace korvane::core_next
