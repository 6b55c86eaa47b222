#include "core_next/infrastructure/routing/dual_database_routing_coordinator.h"

#include "core_next/infrastructure/database/core_app_database.h"

#include <QDir>

namespace korvane::core_next {

QString DualDatabaseRoutingResult::toString() const
{
    return QStringLiteral("DualDatabaseRoutingResult(decision: RoutingDecision.")
            + routingDecisionName(decision) + QStringLiteral(", path: ") + path
            + QStringLiteral(", isTargetSelected: ")
            + (isTargetSelected ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(", hasTargetDb: ")
            + (database ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

DualDatabaseRoutingResult
DualDatabaseRoutingCoordinator::resolveAndOpen(const QString &legacyDbPath,
                                               const QString &requestedTenantId,
                                               const QString &coreNextPath,
                                               const DatabaseRoutingCheckOptions &options)
{
    const DatabaseRoutingResult routing
            = DatabaseRoutingResolver::resolve(legacyDbPath, requestedTenantId, coreNextPath, options);
    if (routing.decision != RoutingDecision::targetSelected)
        return { routing.decision, routing.path, false, nullptr };
    try {
        // The program's own file shares the process's one read-write handle with the default
        // sync run and every other Core Next user.
        const bool ownFile = QDir::cleanPath(routing.path) == QDir::cleanPath(CoreAppDatabase::defaultPath());
        std::shared_ptr<CoreAppDatabase> database
                = ownFile ? CoreAppDatabase::open() : CoreAppDatabase::open(routing.path);
        if (!database)
            return { RoutingDecision::blockedFailClosed, legacyDbPath, false, nullptr };
        return { RoutingDecision::targetSelected, routing.path, true, std::move(database) };
    } catch (...) {
        return { RoutingDecision::blockedFailClosed, legacyDbPath, false, nullptr };
    }
}

} // namespace korvane::core_next
