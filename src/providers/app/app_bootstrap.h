#pragma once

#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace korvane {

class DbGateway;
class IUserRepository;
class TimerSource;

// What the program needs before its root container exists: the overrides that make the
// container's providers return the instances built here, and the container's observers.
struct BootstrapResult
{
    std::vector<ProviderOverride> overrides;
    std::vector<std::shared_ptr<ProviderObserver>> observers;
};

// Another instance of the program runs on this workstation and holds the session lock.
class AnotherInstanceRunningError : public AppError
{
public:
    explicit AnotherInstanceRunningError(QString holder);
    const QString &holder() const { return m_holder; }

private:
    QString m_holder;
};

// Core Next holds records of its own and the cut-over gate cannot put the counter on it: the
// start stops here rather than sell on the legacy file, which no longer has everything.
class CoreNextCutOverStopped : public AppError
{
public:
    CoreNextCutOverStopped(QString reason, QString reference)
        : AppError(std::move(reason))
        , m_reference(std::move(reference))
    { }
    const QString &reference() const { return m_reference; }

private:
    QString m_reference;
};

// The program's start-up, before and after its root container exists.
class AppBootstrap
{
public:
    static inline const QString kTrustedRootResource
            = QStringLiteral(":/certificates/isrgrootx1.pem");

    // Takes the session lock, puts back a database that a restore cut short left aside, trusts
    // the added root certificate, configures the telemetry log and installs the error boundary,
    // opens the preference store, restores the cut-off maintenance lock, builds the objects the
    // first screen needs, tags crash reports with the device id, restores the stored sign-in
    // (checking it online when a token is held) and clears the admin PIN of an installation
    // without local users, installs the migration runner and asks the cut-over gate which core
    // serves the counter (its overrides come last). Fails with
    // AnotherInstanceRunningError when a running instance holds the session lock, with
    // CoreNextCutOverStopped when the gate may neither switch nor fall back, and with the
    // error of any step that is not guarded. Safe to run again after a failure.
    static QCoro::Task<BootstrapResult> initPreApp();

    // The start-up checks over the services of `container`; never fails. The container may go
    // while they run: the steps left then end through their guards.
    static QCoro::Task<StartupDiagnosticsResult> runStartupDiagnostics(Container &container,
                                                                       TimerSource &timers);
    static QCoro::Task<StartupDiagnosticsResult> runStartupDiagnostics(Container &container);

    // An installation without local users has not been onboarded: its admin PIN goes. Only a
    // count of none counts; a read of the users that fails leaves the PIN as it is.
    static void clearAdminPinOnFirstRun(DbGateway &gateway, IUserRepository &users);

    // What the checks ask of the program, read from `container` when each step runs.
    static StartupDiagnostics::Services diagnosticsServices(Container &container);
};

} // namespace korvane
