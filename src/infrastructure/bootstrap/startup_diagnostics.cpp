/*
 * Runs the start-up checks one after another and answers a passing result or the first failure
 * that must hold the splash. standardSteps turns the supplied services into a list of steps and
 * run awaits them in order; an empty answer from a step means go on, a result ends the run. Errors
 * leave a step as exceptions, which run prints when the step has a guard note and otherwise turns
 * into a failure through unexpectedFailure. Time limits are applied inside the steps, so each
 * decides whether a timeout means a fallback value, a printed line or a failure.
 */
#include "infrastructure/bootstrap/startup_diagnostics.h"

#include "domain/services/error_boundary.h"
#include "domain/services/telemetry_service.h"
#include "platform/async/async.h"
#include "platform/crash/crash_reporter.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"

#include <QDebug>

namespace korvane {
namespace {

using Result = StartupDiagnosticsResult;
using StepAnswer = std::optional<Result>;

// The limit is written into the text, so it has to change together with kIntegrityLimitMs (10000
// ms, hence 10s).
const QString kIntegrityTimeoutIssue
        = QStringLiteral("Veritabanı bütünlük kontrolü zaman aşımına uğradı (10s)");

void print(const QString &line)
{
    qCInfo(lcStartup).noquote() << line;
}

// The value of `task` within `ms`, or `fallback` once the limit passed first.
template<typename T>
QCoro::Task<T> within(QCoro::Task<T> task, int ms, T fallback, TimerSource *timers)
{
    // The caller cannot tell a timeout from a task that really answered `fallback`. Steps that
    // must know the difference, such as integrityStep, call withTimeout themselves.
    auto limited = withTimeout(std::move(task), ms, *timers);
    std::optional<T> value = co_await limited;
    if (!value)
        co_return fallback;
    co_return std::move(*value);
}

// `task` within `ms`; past the limit the step ends through its guard.
QCoro::Task<> withinOrFail(QCoro::Task<> task, int ms, TimerSource *timers)
{
    // A task without a value yields just a bool here: true when it finished within the limit. An
    // exception thrown by the task is a separate path and does not become a StartupStepTimeout.
    auto limited = withTimeout(std::move(task), ms, *timers);
    const bool inTime = co_await limited;
    if (!inTime)
        throw StartupStepTimeout(ms);
}

// Logged and reported as a failure of the start-up checks; the report is skipped when the log
// entry could not be written.
Result integrityFailure(const IntegrityReport &report)
{
    // Issues "A" and "B" become "A | B". This one string feeds the reference, the log entry, the
    // report and the detail text of the result, so all of them describe the same failure.
    const QString failure = report.issues.join(QStringLiteral(" | "));
    // Made before the try block because the result needs it even when logging throws. The log
    // entry and the report carry the same reference as the form, which lets the three be matched.
    const QString reference = ErrorBoundary::generateErrorReference(failure);
    try {
        TelemetryService::instance().logError(
                ErrorInfo(QStringLiteral("StartupIntegrityFailure"),
                          QStringLiteral("Startup integrity failure: ") + failure),
                currentStackTrace(),
                QStringLiteral("startup_integrity_diagnostics"),
                { reference });
        CrashReporter::instance().captureMessage(QStringLiteral("Startup integrity failure (")
                                                         + reference + QStringLiteral("): ")
                                                         + failure,
                                                 CrashLevel::Fatal);
    } catch (...) {
        // Logging never keeps the failure form from showing.
        qCWarning(lcStartup).noquote() << "Start-up failure not logged:" << currentErrorText();
    }
    return Result::failed(QStringLiteral("Veritabanı veya sistem bileşenleri hazırlanırken bir "
                                         "sorun oluştu.\nHata detayları teknik ekibimize "
                                         "otomatik olarak iletildi."),
                          reference,
                          failure);
}

// Has no guard note in standardSteps, so whatever is thrown here, by the repair as well, ends the
// checks through unexpectedFailure. `services` is taken by value, as in the other steps: the
// coroutine frame then owns the callables while it is suspended.
QCoro::Task<StepAnswer> integrityStep(StartupDiagnostics::Services services, TimerSource *timers)
{
    auto diagnostics = services.runIntegrityDiagnostics();
    auto limited
            = withTimeout(std::move(diagnostics), StartupDiagnostics::kIntegrityLimitMs, *timers);
    std::optional<IntegrityReport> answered = co_await limited;
    // Remembered separately because the report built below for a timeout has no real check behind
    // it; its databasePass must not be read as a finding about the file.
    const bool timedOut = !answered;
    IntegrityReport report;
    if (answered)
        report = std::move(*answered);
    else
        report.issues << kIntegrityTimeoutIssue;
    if (report.isAllPass())
        co_return std::nullopt;
    // Only a database that failed its own check is worth a repair, which puts a backup in its
    // place. A check that did not answer in time or folders that are missing say nothing about
    // the file, whose changes since the last backup no backup holds: the start stops instead,
    // and the user can try again.
    if (!timedOut && !report.databasePass && services.attemptDatabaseRepair) {
        // The repair is awaited without a time limit. If it answers false, control falls through
        // to integrityFailure with the issues found before the repair.
        auto repair = services.attemptDatabaseRepair();
        const bool repaired = co_await repair;
        if (repaired) {
            // The checks go on after a repair, so this warning is where the original issues are
            // recorded; the diagnostics are not run a second time.
            Json fields = Json::object();
            fields["issues"] = report.issues.join(QStringLiteral(" | "));
            TelemetryService::instance().logStructured(
                    QStringLiteral("startup_database_restored_from_backup"),
                    LogLevel::warning,
                    fields);
            co_return std::nullopt;
        }
    }
    co_return integrityFailure(report);
}

// The move to Core Next waits as long as the copy takes: a limit would leave it half done.
QCoro::Task<StepAnswer> coreNextMigrationStep(StartupDiagnostics::Services services)
{
    // The step answers nothing of its own. If the move throws, run prints the guard note and still
    // goes on to the rollback step.
    auto coordinating = services.coordinateCoreNextMigration();
    co_await coordinating;
    co_return std::nullopt;
}

QCoro::Task<StepAnswer> rollbackStep(StartupDiagnostics::Services services)
{
    // An empty optional compares unequal to both texts, so no stored state passes, as does any
    // other text. Beyond this test `state` is known to hold a value, which the dereferences below
    // rely on.
    const std::optional<QString> state = services.rollbackState();
    if (state != QLatin1String("in_progress") && state != QLatin1String("failed_blocked"))
        co_return std::nullopt;
    print(QStringLiteral("[AppBootstrap] ⚠️ Bekleyen/Yarım kalmış rollback tespit edildi (")
          + *state + QStringLiteral(")."));
    // Unlike the integrity failure, this uses a fixed reference and sends nothing to telemetry or
    // the crash reporter; the printed line above is its trace in the log.
    co_return Result::failed(
            QStringLiteral("Kritik Durum: Önceki oturumda veritabanı geri dönüşü yarım kaldı (")
                    + *state
                    + QStringLiteral(").\nCore Next verilerinin kaybolmasını önlemek için sistem "
                                     "güvenli olarak kilitlendi.\nLütfen teknik destek ile "
                                     "iletişime geçin."),
            StartupDiagnostics::kRollbackReference,
            QStringLiteral("core_next_rollback_state: ") + *state);
}

QCoro::Task<StepAnswer> crashRecoveryStep(StartupDiagnostics::Services services,
                                          TimerSource *timers)
{
    // A check that does not answer in time counts as no crash, so the recovery is skipped. With a
    // crash found, the two waits have separate limits and can add up to 8 seconds (2 x 4000 ms).
    auto check = services.checkForCrashOnStartup();
    auto crashed
            = within(std::move(check), StartupDiagnostics::kCrashRecoveryLimitMs, false, timers);
    const bool crash = co_await crashed;
    if (crash && services.recoverInterruptedSyncJobs) {
        auto recover = services.recoverInterruptedSyncJobs();
        auto recovered
                = within(std::move(recover), StartupDiagnostics::kCrashRecoveryLimitMs, 0, timers);
        // The number of recovered jobs is not used; the 0 passed above merely gives `within` a
        // value to return on a timeout.
        co_await recovered;
    }
    co_return std::nullopt;
}

QCoro::Task<StepAnswer> stuckSmsStep(StartupDiagnostics::Services services, TimerSource *timers)
{
    auto reset = services.resetStuckSmsJobs();
    // withTimeout is used directly so that a timeout gets its own line. A reset that throws is
    // reported by run under the guard note instead, and the start goes on in both cases.
    auto limited = withTimeout(std::move(reset), StartupDiagnostics::kStuckSmsLimitMs, *timers);
    const bool inTime = co_await limited;
    if (!inTime)
        print(QStringLiteral(
                "[AppBootstrap] SMS stuck jobs reset timed out (3s); continuing boot safely."));
    co_return std::nullopt;
}

// One guarded step: a print runtime that fails to start skips the configuration fetch, one that
// is merely slow does not.
QCoro::Task<StepAnswer> printingStep(StartupDiagnostics::Services services, TimerSource *timers)
{
    // Stays at its default when no runtime is supplied, and a timeout also yields a default
    // summary.
    PrintRecoverySummary recovery;
    if (services.startPrintingRuntime) {
        auto start = services.startPrintingRuntime();
        auto started = within(std::move(start),
                              StartupDiagnostics::kPrintingRuntimeLimitMs,
                              PrintRecoverySummary {},
                              timers);
        recovery = co_await started;
    }
    if (services.fetchRemoteConfig) {
        auto fetch = services.fetchRemoteConfig();
        auto limited
                = withTimeout(std::move(fetch), StartupDiagnostics::kRemoteConfigLimitMs, *timers);
        // A slow fetch still lets the shared hardware start, while a fetch that throws leaves the
        // step and skips both the shared hardware and the recovery line.
        const bool inTime = co_await limited;
        if (!inTime)
            print(QStringLiteral("[AppBootstrap] RemoteConfig fetch timed out (3s); continuing "
                                 "with cached config."));
    }
    if (services.startSharedHardware) {
        // Awaited here without a limit; it is handed the timers to apply its own.
        auto starting = services.startSharedHardware(*timers);
        co_await starting;
    }
    // With 2 requeued and 0 awaiting the line is printed; with 0 and 0 it is left out.
    if (recovery.safelyRequeued > 0 || recovery.awaitingUserCheck > 0)
        print(QStringLiteral("Print recovery: %1 safely requeued, %2 awaiting user confirmation.")
                      .arg(recovery.safelyRequeued)
                      .arg(recovery.awaitingUserCheck));
    co_return std::nullopt;
}

// A registry that is slow to load starts the program with no devices listed; it goes on loading.
QCoro::Task<StepAnswer> deviceRegistryStep(StartupDiagnostics::Services services,
                                           TimerSource *timers)
{
    auto loading = services.loadDeviceRegistry();
    auto limited
            = withTimeout(std::move(loading), StartupDiagnostics::kDeviceRegistryLimitMs, *timers);
    // The in-time answer is dropped on purpose of going on either way, so a timeout leaves no line
    // in the log. An exception still reaches the guard note.
    co_await limited;
    co_return std::nullopt;
}

QCoro::Task<StepAnswer> warmUpStep(StartupDiagnostics::WarmUp warmUp, TimerSource *timers)
{
    // Each read gets a fresh limit, so three reads can take up to 9 seconds (3 x 3000 ms). The
    // first one that fails or times out ends the loop: if the second of three does, the third is
    // not started, the note is printed and the next warm-up runs. `read` refers into the frame's
    // own copy of `warmUp` and so stays valid across the waits.
    for (const auto &read : warmUp.reads) {
        auto reading = read();
        auto limited = withinOrFail(std::move(reading), StartupDiagnostics::kWarmUpLimitMs, timers);
        co_await limited;
    }
    co_return std::nullopt;
}

} // namespace

StartupStepTimeout::StartupStepTimeout(int ms)
    : AppError(QStringLiteral("Zaman aşımı: %1 ms içinde yanıt gelmedi").arg(ms))
{ }

std::vector<StartupStep> StartupDiagnostics::standardSteps(Services services, TimerSource &timers)
{
    // The lambdas capture this pointer by value, so they share the caller's timer source instead
    // of copying it.
    TimerSource *t = &timers;
    std::vector<StartupStep> steps;
    // A step is added when the service it starts from is set, so empty Services give an empty
    // list, which run answers as passing. Integrity stands first: when it fails, run returns
    // before the migration or a later step has started.
    if (services.runIntegrityDiagnostics)
        steps.push_back({ QStringLiteral("integrity"), std::nullopt, [services, t] {
                             return integrityStep(services, t);
                         } });
    if (services.coordinateCoreNextMigration)
        steps.push_back({ QStringLiteral("core_next_migration"),
                          QStringLiteral("[AppBootstrap] Core Next coordinator check note: "),
                          [services] {
                              return coreNextMigrationStep(services);
                          } });
    // Placed after the migration, so the state is read once that step has ended.
    if (services.rollbackState)
        steps.push_back({ QStringLiteral("rollback"),
                          QStringLiteral("[AppBootstrap] Rollback state check error: "),
                          [services] {
                              return rollbackStep(services);
                          } });
    if (services.checkForCrashOnStartup)
        steps.push_back({ QStringLiteral("crash_recovery"),
                          QStringLiteral("[AppBootstrap] Crash recovery note: "),
                          [services, t] {
                              return crashRecoveryStep(services, t);
                          } });
    if (services.resetStuckSmsJobs)
        steps.push_back({ QStringLiteral("stuck_sms"),
                          QStringLiteral("Failed to reset stuck SMS jobs at startup: "),
                          [services, t] {
                              return stuckSmsStep(services, t);
                          } });
    if (services.loadDeviceRegistry)
        steps.push_back({ QStringLiteral("device_registry"),
                          QStringLiteral("Legacy hardware import failed: "),
                          [services, t] {
                              return deviceRegistryStep(services, t);
                          } });
    // Shared hardware is started inside this step, so supplying startSharedHardware alone does not
    // add it.
    if (services.startPrintingRuntime || services.fetchRemoteConfig)
        steps.push_back({ QStringLiteral("printing"),
                          QStringLiteral("Printing runtime startup failed: "),
                          [services, t] {
                              return printingStep(services, t);
                          } });
    // Each warm-up becomes a step with its own note, which keeps a failure in one from skipping
    // the others.
    for (const WarmUp &warmUp : services.warmUps)
        steps.push_back({ warmUp.name, warmUp.note, [warmUp, t] {
                             return warmUpStep(warmUp, t);
                         } });
    return steps;
}

QCoro::Task<StartupDiagnosticsResult> StartupDiagnostics::run(std::vector<StartupStep> steps)
{
    for (const StartupStep &step : steps) {
        StepAnswer stop;
        std::exception_ptr failure;
        // The call that creates the task is inside the try as well, so a step whose `run` is
        // empty, which throws std::bad_function_call, is treated like a step that failed while
        // running.
        try {
            auto running = step.run();
            stop = co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        // Decided outside the handler, when the step's task has already been destroyed. `stop` is
        // still empty on this path, so a failed step cannot also answer a result.
        if (failure) {
            if (!step.guardNote)
                co_return unexpectedFailure(failure);
            print(*step.guardNote + ErrorInfo::from(failure).text);
            continue;
        }
        if (stop)
            co_return *stop;
    }
    co_return Result::passing();
}

StartupDiagnosticsResult StartupDiagnostics::unexpectedFailure(const std::exception_ptr &error)
{
    const ErrorInfo info = ErrorInfo::from(error);
    const QString text = info.describe();
    // Printed before anything is sent, so the log has the error even if telemetry or the crash
    // reporter throws below.
    print(QStringLiteral("Integrity diagnostics run failure: ") + text);
    const QString reference = ErrorBoundary::generateErrorReference(text);
    try {
        const QString stack = currentStackTrace();
        // The source name differs from the one in integrityFailure, which keeps escaped errors
        // apart from failed checks in the log. The captured exception carries the same reference
        // as a tag, and both receive the one stack taken above.
        TelemetryService::instance().logError(
                info,
                stack,
                QStringLiteral("startup_integrity_diagnostics_unhandled"),
                { reference });
        CrashReporter::instance().captureException(
                info.type,
                info.text,
                { { QStringLiteral("error_reference"), reference },
                  { QStringLiteral("error_source"), QStringLiteral("startup_diagnostics") } },
                stack);
    } catch (...) {
        // Logging never keeps the failure form from showing.
        qCWarning(lcStartup).noquote() << "Start-up failure not logged:" << currentErrorText();
    }
    return Result::failed(QStringLiteral("Sistem başlatılırken beklenmeyen bir hata oluştu.\n"
                                         "Durum teknik ekibimize otomatik olarak iletildi."),
                          reference,
                          text);
}

} // namespace korvane
