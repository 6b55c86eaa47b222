/*
 * Runs the start-up sequence against fake services and checks how it ends, which services it calls
 * in which order, and what it logs and reports. A shared fake holds a script (answer, hang or
 * throw, by call name) and a list of calls; small coroutines read the script and write the list,
 * and a builder wraps them as the service callbacks that the real steps run on. A table of cases
 * drives one parameterised test, with time moved by hand through a manual timer source, so limits
 * of several seconds cost no real waiting. The script must be set before the run starts, because a
 * call reads it at the moment it is made. A separate test covers the user-facing texts, telemetry
 * and crash reports of a failed start.
 */
#include "domain/services/error_boundary.h"
#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/crash/recording_crash_reporter.h"
#include "support/captured_log.h"
#include "support/coro_test_support.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace korvane {
namespace {

enum class Act { Ok, Hang, Throw };

// The program's services as the start-up sees them: each records its call and answers, hangs
// until the test ends, or fails, as the case says.
struct FakeServices
{
    // Keyed by the name a call records. A name with no entry answers normally, so a case lists
    // just its deviations.
    std::map<QString, Act> acts;
    // The two flags fail differently: with the first false the start tries a repair, while with
    // just the second false it fails without one. The list holds the issue texts from which the
    // error reference is made.
    IntegrityReport report { true, true, {} };
    bool repaired = false;
    bool crashed = false;
    std::optional<QString> rollback;
    QStringList calls;
    // Keeps a handle to each unanswered wait, so that the fixture can finish it when the test
    // ends.
    std::vector<Completer<>> hung;

    // Uses find rather than operator[], which would insert an entry and could not be called in a
    // const method.
    Act actOf(const QString &name) const
    {
        const auto it = acts.find(name);
        return it == acts.end() ? Act::Ok : it->second;
    }
};

// The parameters are taken by value because a coroutine can outlive the expression that called it:
// its frame then owns the name and a share of the fake for as long as it is suspended.
template<typename T>
QCoro::Task<T> answer(std::shared_ptr<FakeServices> fake, QString name, T value)
{
    // Recorded before the script is consulted, so a call that hangs or throws still shows up in
    // the expected list.
    fake->calls << name;
    const Act act = fake->actOf(name);
    if (act == Act::Throw)
        throw std::runtime_error(name.toStdString() + " failed");
    if (act == Act::Hang) {
        // The stored copy and the local one have to share one state: the coroutine waits on the
        // local's future, and completing the stored copy is what resumes it. After that it falls
        // through and returns its value like a normal answer.
        Completer<> never;
        fake->hung.push_back(never);
        auto waiting = never.future();
        co_await waiting;
    }
    co_return value;
}

// Reuses the recording and scripting above for services without a result. The true is a dummy that
// is dropped, and an exception passes through the co_await to the caller.
QCoro::Task<> answerVoid(std::shared_ptr<FakeServices> fake, QString name)
{
    auto done = answer(std::move(fake), std::move(name), true);
    co_await done;
}

// Each callback captures the shared pointer by value, so the fake lives as long as the services
// do. Values such as the report are read when the callback runs, not when it is built.
StartupDiagnostics::Services servicesOf(const std::shared_ptr<FakeServices> &f)
{
    StartupDiagnostics::Services s;
    s.runIntegrityDiagnostics = [f] {
        return answer(f, QStringLiteral("integrity"), f->report);
    };
    s.attemptDatabaseRepair = [f] {
        return answer(f, QStringLiteral("repair"), f->repaired);
    };
    s.coordinateCoreNextMigration = [f] {
        return answerVoid(f, QStringLiteral("migration"));
    };
    // This one is a plain function, not a coroutine, so it records and throws by itself. Scripting
    // it to hang has no effect; it would simply return the state.
    s.rollbackState = [f] {
        f->calls << QStringLiteral("rollback");
        if (f->actOf(QStringLiteral("rollback")) == Act::Throw)
            throw std::runtime_error("prefs failed");
        return f->rollback;
    };
    s.checkForCrashOnStartup = [f] {
        return answer(f, QStringLiteral("crash"), f->crashed);
    };
    s.recoverInterruptedSyncJobs = [f] {
        return answer(f, QStringLiteral("recover"), 2);
    };
    s.fetchRemoteConfig = [f] {
        return answerVoid(f, QStringLiteral("remote"));
    };
    // The reads of a group run in the listed order, and one that does not answer in time keeps the
    // later ones of its group from being called. The text is the start of the line logged in that
    // case, for example "Settings pre-warm warning at startup: Zaman aşımı".
    s.warmUps.push_back({ QStringLiteral("settings"),
                          QStringLiteral("Settings pre-warm warning at startup: "),
                          { [f] { return answerVoid(f, QStringLiteral("settingsRepo")); },
                            [f] {
                                return answerVoid(f, QStringLiteral("settings"));
                            } } });
    s.warmUps.push_back({ QStringLiteral("products"),
                          QStringLiteral("Product pre-warm warning at startup: "),
                          { [f] { return answerVoid(f, QStringLiteral("productRepo")); },
                            [f] {
                                return answerVoid(f, QStringLiteral("categories"));
                            } } });
    return s;
}

struct StepCase
{
    const char *what;
    std::function<void(FakeServices &)> arrange;
    // Total manual time after which the run must end, to the millisecond. Zero means that the
    // result must be there without the clock moving.
    qint64 advanceMs;
    bool passed;
    // Compared as a whole, so order, repeats and missing calls all count.
    QStringList calls;
    // A console line that must have been printed, or empty.
    QString note;
    // The expected reference; empty when passed.
    QString reference;
};

// The order of calls in a healthy start. Repair and recover are absent because they depend on a
// damaged database and on a detected crash.
const QStringList kAll { "integrity", "migration",    "rollback", "crash",       "remote",
                         "settingsRepo", "settings", "productRepo", "categories" };

// The index is the place the added name takes in the result: with(kAll, 4, "recover") puts it
// after "crash" at index 3 and moves "remote" to index 5.
QStringList with(QStringList calls, qsizetype at, const QString &added)
{
    calls.insert(at, added);
    return calls;
}

QStringList without(QStringList calls, const QStringList &dropped)
{
    for (const QString &d : dropped)
        calls.removeAll(d);
    return calls;
}

class StartupStepsTest : public ::testing::TestWithParam<StepCase>
{
protected:
    ~StartupStepsTest() override
    {
        // Abandoned tasks run on to their end, as they do in the program.
        for (Completer<> &c : m_fake->hung)
            c.complete();
    }

    std::shared_ptr<FakeServices> m_fake = std::make_shared<FakeServices>();
};

TEST_P(StartupStepsTest, RunsEachStepWithinItsLimitAndStopsOnlyWhereItMust)
{
    const StepCase &c = GetParam();
    c.arrange(*m_fake);
    // The log capture has to exist before the run, since a case that needs no waiting logs
    // everything while it is being started.
    test::CapturedLog log;
    ManualTimerSource timers;
    const auto outcome = test::start(
            StartupDiagnostics::run(StartupDiagnostics::standardSteps(servicesOf(m_fake), timers)));
    // A reference, not a copy: the value is filled in later, when the timers below let the run
    // finish.
    const std::optional<StartupDiagnosticsResult> &result = outcome->value;

    if (c.advanceMs > 0) {
        // Checks the limit from both sides. For 10000 ms the clock first moves 9999 ms, where a
        // result would be too early, and then 1 ms more, where it must be present.
        timers.advanceMs(c.advanceMs - 1);
        EXPECT_FALSE(result.has_value()) << c.what << ": not before its limits passed";
        timers.advanceMs(1);
    }
    // Has to be an ASSERT, because the lines after it dereference the optional.
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(result->passed, c.passed) << c.what;
    EXPECT_EQ(result->errorReference, c.reference) << c.what;
    EXPECT_EQ(m_fake->calls, c.calls) << c.what;
    // Matches by the start of a line, so a case may give just a prefix. On failure the whole
    // captured log is printed.
    if (!c.note.isEmpty()) {
        EXPECT_FALSE(test::CapturedLog::startingWith(c.note).isEmpty())
                << c.what << ": " << test::CapturedLog::lines().join(QLatin1Char('\n'));
    }
}

// Builds the expected reference with the production generator, so a case states the exact
// technical text instead of a code. The text goes through fromUtf8 because some of it is Turkish.
QString referenceOf(const char *text)
{
    return ErrorBoundary::generateErrorReference(QString::fromUtf8(text));
}

// Fields left off the end of a case stay empty: no log line is checked, and the error reference
// must be empty too. Failures of the integrity check or an unfinished rollback end the start, and
// the call list stops there; trouble in migration, crash check, remote configuration or warm-up
// still gives a passed result.
INSTANTIATE_TEST_SUITE_P(
        Table,
        StartupStepsTest,
        ::testing::Values(
                StepCase { "all healthy", [](FakeServices &) {}, 0, true, kAll },
                StepCase { "integrity does not answer: failure form, no repair",
                           [](FakeServices &f) { f.acts["integrity"] = Act::Hang; },
                           10000,
                           false,
                           { "integrity" },
                           {},
                           referenceOf("Veritabanı bütünlük kontrolü zaman aşımına uğradı (10s)") },
                StepCase { "damaged database repaired: start goes on",
                           [](FakeServices &f) {
                               // The first flag triggers the repair and its success lets the start
                               // continue, so "repair" appears once, at index 1, between
                               // "integrity" and "migration".
                               f.report = { false, true, { "Database integrity check failed: x" } };
                               f.repaired = true;
                           },
                           0,
                           true,
                           with(kAll, 1, "repair") },
                StepCase { "damaged database not repaired: failure form from the issues",
                           [](FakeServices &f) {
                               // The repair answers false by default, so the start stops after it.
                               // The two issues are joined as "a | b", and the reference is made
                               // from that joined text.
                               f.report = { false, true, { "a", "b" } };
                           },
                           0,
                           false,
                           { "integrity", "repair" },
                           {},
                           referenceOf("a | b") },
                StepCase { "only folders missing: failure form without a repair",
                           [](FakeServices &f) {
                               f.report = { true, false, { "App support directory is missing" } };
                           },
                           0,
                           false,
                           { "integrity" },
                           {},
                           referenceOf("App support directory is missing") },
                StepCase { "integrity throws: the unexpected failure",
                           [](FakeServices &f) { f.acts["integrity"] = Act::Throw; },
                           0,
                           false,
                           { "integrity" },
                           "Integrity diagnostics run failure: ",
                           referenceOf("std::runtime_error: integrity failed") },
                StepCase { "rollback in progress stops the start",
                           [](FakeServices &f) { f.rollback = QStringLiteral("in_progress"); },
                           0,
                           false,
                           { "integrity", "migration", "rollback" },
                           "[AppBootstrap] ⚠️ Bekleyen/Yarım",
                           "ERR-ROLLBACK-INCOMPLETE" },
                StepCase { "rollback failed_blocked stops the start",
                           [](FakeServices &f) { f.rollback = QStringLiteral("failed_blocked"); },
                           0,
                           false,
                           { "integrity", "migration", "rollback" },
                           {},
                           "ERR-ROLLBACK-INCOMPLETE" },
                StepCase { "the move to Core Next fails: noted, the start goes on on legacy",
                           [](FakeServices &f) { f.acts["migration"] = Act::Throw; },
                           0,
                           true,
                           kAll,
                           "[AppBootstrap] Core Next coordinator check note: migration failed" },
                StepCase { "another rollback state goes on",
                           [](FakeServices &f) { f.rollback = QStringLiteral("completed"); },
                           0,
                           true,
                           kAll },
                StepCase { "unreadable rollback state is only noted",
                           [](FakeServices &f) { f.acts["rollback"] = Act::Throw; },
                           0,
                           true,
                           kAll,
                           "[AppBootstrap] Rollback state check error: prefs failed" },
                StepCase { "crash check does not answer: counts as no crash",
                           [](FakeServices &f) { f.acts["crash"] = Act::Hang; },
                           4000,
                           true,
                           kAll },
                StepCase { "a crash recovers the outbox within its own limit",
                           [](FakeServices &f) {
                               // The crash check itself answers at once, so the whole 4000 ms here
                               // belong to the recovery that follows it.
                               f.crashed = true;
                               f.acts["recover"] = Act::Hang;
                           },
                           4000,
                           true,
                           with(kAll, 4, "recover") },
                StepCase { "crash check fails: noted",
                           [](FakeServices &f) { f.acts["crash"] = Act::Throw; },
                           0,
                           true,
                           kAll,
                           "[AppBootstrap] Crash recovery note: crash failed" },
                StepCase { "remote configuration late: cached configuration",
                           [](FakeServices &f) { f.acts["remote"] = Act::Hang; },
                           3000,
                           true,
                           kAll,
                           "[AppBootstrap] RemoteConfig fetch timed out (3s)" },
                StepCase { "remote configuration fails: noted",
                           [](FakeServices &f) { f.acts["remote"] = Act::Throw; },
                           0,
                           true,
                           kAll,
                           "Printing runtime startup failed: remote failed" },
                StepCase { "a late warm-up read ends its step only",
                           [](FakeServices &f) { f.acts["settingsRepo"] = Act::Hang; },
                           3000,
                           true,
                           without(kAll, { "settings" }),
                           "Settings pre-warm warning at startup: Zaman aşımı" },
                StepCase {
                        "every bounded wait late",
                        [](FakeServices &f) {
                            // The limits add up because the steps wait one after another: 4000 for
                            // recover, then 3000 each for remote, settings and categories, 13000
                            // in total. The first clock move of 12999 ms crosses three of them, so
                            // a timer started during a move must count from the moment the
                            // previous one expired. The hung warm-up reads are the last of their
                            // groups, so no call is lost.
                            f.crashed = true;
                            for (const char *n : { "recover", "remote", "settings", "categories" })
                                f.acts[n] = Act::Hang;
                        },
                        4000 + 3000 + 3000 + 3000,
                        true,
                        with(kAll, 4, "recover") }));

TEST(StartupDiagnostics, FailuresAreLoggedAndReportedWithTheirReference)
{
    // The reporter and the telemetry capture hook into process-wide instances and must be in place
    // before the run, or its events would be missed.
    auto reporter = std::make_shared<RecordingCrashReporter>();
    CrashReporter::setInstance(reporter);
    test::TelemetryCapture telemetry(TelemetryService::instance());
    ManualTimerSource timers;

    auto fake = std::make_shared<FakeServices>();
    // With the repair answering false by default, this single issue becomes the whole technical
    // text, and thus the source of the reference computed below.
    fake->report = { false, true, { "Database integrity check failed: malformed" } };
    const auto outcome = test::start(
            StartupDiagnostics::run(StartupDiagnostics::standardSteps(servicesOf(fake), timers)));
    const std::optional<StartupDiagnosticsResult> &result = outcome->value;
    ASSERT_TRUE(result.has_value());
    const QString reference = ErrorBoundary::generateErrorReference(
            QStringLiteral("Database integrity check failed: malformed"));
    // The user sees a general message; the raw issue text appears in the technical details
    // instead.
    EXPECT_EQ(result->message,
              QStringLiteral("Veritabanı veya sistem bileşenleri hazırlanırken bir sorun oluştu.\n"
                             "Hata detayları teknik ekibimize otomatik olarak iletildi."));
    EXPECT_EQ(result->technicalDetails,
              QStringLiteral("Database integrity check failed: malformed"));
    ASSERT_FALSE(telemetry.named(QStringLiteral("error:startup_integrity_diagnostics")).empty());
    // Telemetry, the crash report and the result have to carry the same reference, so that a code
    // quoted by a user leads to the matching records.
    EXPECT_EQ(telemetry.named(QStringLiteral("error:startup_integrity_diagnostics"))
                      .front()
                      .correlationId(),
              reference);
    ASSERT_EQ(reporter->events().size(), 1);
    EXPECT_EQ(reporter->events().front().level, CrashLevel::Fatal);
    EXPECT_TRUE(reporter->events().front().message.contains(reference));

    // Empties the list so that the count of one further down refers to the second failure alone.
    reporter->clear();
    // Called directly, without a run, to check the path for an exception that no step has handled.
    const StartupDiagnosticsResult unexpected = StartupDiagnostics::unexpectedFailure(
            std::make_exception_ptr(std::logic_error("boom")));
    EXPECT_EQ(unexpected.message,
              QStringLiteral("Sistem başlatılırken beklenmeyen bir hata oluştu.\n"
                             "Durum teknik ekibimize otomatik olarak iletildi."));
    EXPECT_TRUE(unexpected.errorReference.startsWith(QStringLiteral("ERR-")));
    // Four characters for "ERR-" plus six more.
    EXPECT_EQ(unexpected.errorReference.size(), 10);
    ASSERT_EQ(reporter->events().size(), 1);
    EXPECT_EQ(reporter->events().front().tags.value(QStringLiteral("error_source")),
              QStringLiteral("startup_diagnostics"));
    EXPECT_EQ(reporter->events().front().tags.value(QStringLiteral("error_reference")),
              unexpected.errorReference);
    // Removes the recording reporter from the process-wide slot so that it does not collect events
    // from later tests.
    CrashReporter::setInstance(nullptr);
}

} // namespace
} // namespace korvane
