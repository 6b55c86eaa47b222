#pragma once

// The decision, once at every start and before the first screen, whether the screens (and the
// sales) are served by Core Next. A fixed chain of checks on the preferences and the two files;
// anything in doubt keeps the legacy core, except that a shop whose Core Next file already holds
// records of its own is never put back on the legacy core: such a result stops the start.

#include "core_next/infrastructure/routing/routing_deadline.h"
#include "platform/container/provider.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace korvane {
class Preferences;
}

namespace korvane::core_next {

enum class PilotGateStatus {
    pilotActiveApproved,
    disabledByDefault,
    blockedUnsafeRollback,
    blockedKillSwitch,
    blockedMigrationNotCompleted,
    blockedMissingBackupProof,
    blockedTargetDatabaseNotFound,
    blockedTargetDatabaseCorrupt,
    blockedTargetSchemaMismatch,
    blockedTargetMissingTables,
    blockedTenantMismatch,
    blockedParityMismatch,
    blockedMissingConfiguration,
    blockedResolverRejection,
    blockedTimeout,
    blockedUnknownError,
};

// "PilotGateStatus." and the value's name.
QString pilotGateStatusText(PilotGateStatus status);

struct PilotGateResult
{
    bool isPilotActive = false;
    PilotGateStatus status = PilotGateStatus::disabledByDefault;
    QString reason;
    // Empty unless the pilot is active; added to the root container after the start's own.
    std::vector<ProviderOverride> overrides;
    bool isSalesEngineActive = false;

    // The Core Next file holds changes written after its migration completed (sales, money
    // movements, edits made on Core Next): the legacy file no longer has everything.
    bool coreNextHoldsOwnRecords = false;
    // Blocked while Core Next holds records of its own: the start stops with `stopReason` and
    // `errorReference` and writes nothing; a later start tries again.
    bool stopsStartup = false;
    QString stopReason;
    QString errorReference;

    QString toString() const;
};

// What the gate hands its override generator.
struct RuntimeOverrideRequest
{
    QString requestedTenantId;
    QString legacyDbPath;
    QString targetDbPath;
    bool enableSalesEngine = false;
    ReadOnlyDatabaseFactory dbFactory;
    // The gate's integrity check of the target passed in this start; the routing check need not
    // run it again.
    bool targetIntegrityVerified = false;
    const RoutingDeadline *deadline = nullptr;
};

// What a container built with the answered overrides holds for the Core Next sales engine.
struct SalesEngineBindings
{
    bool engineEnabled = false;
    bool saleExecutor = false;
    bool refundExecutor = false;
    bool saleRepository = false;
};

// The process-wide generator slot. `generate` answers the overrides, or nothing when the routing
// refused; `inspectSalesEngine` builds a temporary container with them and reports the sales
// engine's providers (it may throw).
struct RuntimeOverrideGenerator
{
    std::function<std::optional<std::vector<ProviderOverride>>(const RuntimeOverrideRequest &)>
            generate;
    std::function<SalesEngineBindings(const std::vector<ProviderOverride> &)> inspectSalesEngine;
};

struct PilotGateOptions
{
    // The database manager's paths when absent.
    std::optional<QString> legacyDbPath;
    std::optional<QString> targetDbPath;
    std::chrono::milliseconds limit { 2500 };
    // Runs on the checks' SQLite progress callbacks.
    std::function<void()> progressTick;
    // The steady clock when empty (tests make a file slow by moving theirs on in the tick).
    RoutingDeadline::Now clock;
    // openReadOnlyDatabase when empty.
    ReadOnlyDatabaseFactory dbFactory;
};

class PilotCutoverGate
{
public:
    // The Core Next file as its last full integrity check found it (a CheckedFile's text). A
    // full check of a shop's file takes longer than the start may wait, so an unchanged file is
    // not checked again.
    static inline const QString kCheckedTargetKey = QStringLiteral("core_next_target_integrity_stamp");

    static constexpr int kMinimumFileBytes = 512;
    static constexpr int kMinSchemaVersion = 3;
    static constexpr int kMaxSchemaVersion = 7;

    // Never throws. Within `limit` unless Core Next holds records of its own, in which case the
    // checks run to their end (the legacy core is no option, so stopping on time alone would
    // only keep the shop from selling).
    static PilotGateResult evaluate(Preferences &prefs,
                                    const std::optional<QString> &requestedTenantId,
                                    const PilotGateOptions &options = {});

    // The start-up's log line for a result.
    static QString logLine(const PilotGateResult &result);

    static void setRuntimeOverrideGenerator(std::optional<RuntimeOverrideGenerator> generator);
    static bool hasRuntimeOverrideGenerator();

    // Whether the Core Next file at `path` holds sync events newer than its migration record.
    // False for a missing or unreadable file.
    static bool holdsOwnRecords(const QString &path, const ReadOnlyDatabaseFactory &factory = {});
};

} // namespace korvane::core_next
