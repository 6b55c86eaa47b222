#pragma once

// Turns a positive routing check into an open Core Next database for the program.

#include "core_next/infrastructure/routing/database_routing_resolver.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

struct DualDatabaseRoutingResult
{
    // The routing check's decision, or blockedFailClosed when the opening failed.
    RoutingDecision decision = RoutingDecision::legacyFallback;
    // The Core Next path when selected and opened, else the path the routing check answered.
    QString path;
    bool isTargetSelected = false;
    std::shared_ptr<CoreAppDatabase> database;

    bool isSuccess() const { return isTargetSelected && database != nullptr; }
    QString toString() const;
};

class DualDatabaseRoutingCoordinator
{
public:
    // Runs the routing check and, when it selects the Core Next file, opens it through
    // CoreAppDatabase::open (which may upgrade it and refuses legacy files). The program's own
    // file is opened as the process's one handle. Never throws.
    static DualDatabaseRoutingResult resolveAndOpen(const QString &legacyDbPath,
                                                    const QString &requestedTenantId,
                                                    const QString &coreNextPath,
                                                    const DatabaseRoutingCheckOptions &options = {});
};

} // namespace korvane::core_next
