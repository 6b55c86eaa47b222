#pragma once

#include "infrastructure/bootstrap/startup_diagnostics_result.h"
#include "domain/printing/printing_models.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace korvane {

class TimerSource;

// A step's time limit passed and it has no value to go on with.
class StartupStepTimeout : public AppError
{
public:
    explicit StartupStepTimeout(int ms);
};

// One step of the start-up checks. A guarded step prints its note followed by the error when it
// fails and the checks go on; an unguarded step's error ends the checks in the failure form
// ("unexpected error"). A step that answers a result ends the checks with it.
struct StartupStep
{
    using Run = std::function<QCoro::Task<std::optional<StartupDiagnosticsResult>>()>;

    QString name;
    std::optional<QString> guardNote;
    Run run;
};

// The checks that run behind the splash before the first screen: the database's integrity (and
// its repair), a half-done rollback, the crash of the last session, the remote configuration
// and the warm-up reads. Each wait has its own time limit, so a slow disk, printer or network
// delays the first screen by seconds, not indefinitely; only a database the repair could not
// fix, a pending rollback and an unexpected error keep the splash in its failure form.
class StartupDiagnostics
{
public:
    static constexpr int kIntegrityLimitMs = 10000;
    static constexpr int kCrashRecoveryLimitMs = 4000;
    static constexpr int kDeviceRegistryLimitMs = 3000;
    static constexpr int kRemoteConfigLimitMs = 3000;
    static constexpr int kPrintingRuntimeLimitMs = 4000;
    static constexpr int kWarmUpLimitMs = 3000;
    static constexpr int kStuckSmsLimitMs = 3000;

    static inline const QString kRollbackStateKey = QStringLiteral("core_next_rollback_state");
    static inline const QString kRollbackReference = QStringLiteral("ERR-ROLLBACK-INCOMPLETE");

    // A warm-up: reads that each get kWarmUpLimitMs, in order, under one note.
    struct WarmUp
    {
        QString name;
        QString note;
        std::vector<std::function<QCoro::Task<>()>> reads;
    };

    // What the standard steps ask of the program; each is called only when its step runs.
    struct Services
    {
        std::function<QCoro::Task<IntegrityReport>()> runIntegrityDiagnostics;
        std::function<QCoro::Task<bool>()> attemptDatabaseRepair;
        // The one-time move to Core Next when it is due, waited for without a time limit.
        std::function<QCoro::Task<>()> coordinateCoreNextMigration;
        // The stored rollback state; none when nothing is stored.
        std::function<std::optional<QString>()> rollbackState;
        std::function<QCoro::Task<bool>()> checkForCrashOnStartup;
        std::function<QCoro::Task<int>()> recoverInterruptedSyncJobs;
        // Delivery-log rows a stopped program left `sending` become `interrupted`.
        std::function<QCoro::Task<>()> resetStuckSmsJobs;
        // The device list's first load (which imports the older device settings once).
        std::function<QCoro::Task<>()> loadDeviceRegistry;
        // Starts the print queue and answers what it recovered from the last run.
        std::function<QCoro::Task<PrintRecoverySummary>()> startPrintingRuntime;
        std::function<QCoro::Task<>()> fetchRemoteConfig;
        // After the remote configuration, on the step's timers: the device list again and, when
        // shared hardware is on, this workstation's presence and the shared-hardware services.
        std::function<QCoro::Task<>(TimerSource &timers)> startSharedHardware;
        std::vector<WarmUp> warmUps;
    };

    // The steps in their order: integrity, the move to Core Next, rollback, crash recovery,
    // device registry, printing with the remote configuration, then the warm-ups. Their time
    // limits run on `timers`, which must outlive the run.
    static std::vector<StartupStep> standardSteps(Services services, TimerSource &timers);

    // Runs `steps` in order; never fails. The failure of an unguarded step is logged, reported
    // and answered as the failure form's "unexpected error".
    static QCoro::Task<StartupDiagnosticsResult> run(std::vector<StartupStep> steps);

    // The failure form for an error that escaped the steps, logged and reported.
    static StartupDiagnosticsResult unexpectedFailure(const std::exception_ptr &error);
};

} // namespace korvane
