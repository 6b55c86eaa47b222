/*
 * Runs the device registry step of the start-up by itself and checks that neither a failing nor a
 * hanging first load stops the program from starting. The step gets its timers from outside, so
 * the failing load uses the system's timers while the hanging one runs on a clock moved by hand.
 * What happened is read from the step's result and from the captured log.
 */
#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "platform/async/timer_source.h"
#include "providers/app/app_bootstrap.h"
#include "support/captured_log.h"

#include <QTcpServer>

namespace korvane {
namespace {

using test::awaitTask;
using test::CapturedLog;

// The start-up's device registry step, as the application wires it, alone.
class DeviceRegistryStartupTest : public test::HardwareRegistryTest
{
protected:
    QCoro::Task<StartupDiagnosticsResult> startRegistryStep(TimerSource &timers)
    {
        // start() is not used because it waits for the load itself, which here is the step's job.
        box = std::make_unique<Container>(
                std::vector { ownDatabase(), sharedPreferencesProvider.overrideWithValue(prefs),
                              apiClientProvider.overrideWithValue(api) });
        // The other services stay unset, so just the registry is loaded.
        StartupDiagnostics::Services only;
        only.loadDeviceRegistry = AppBootstrap::diagnosticsServices(*box).loadDeviceRegistry;
        return StartupDiagnostics::run(StartupDiagnostics::standardSteps(only, timers));
    }

    CapturedLog log;
};

TEST_F(DeviceRegistryStartupTest, AFailedFirstLoadIsNotedAndTheStartGoesOn)
{
    // The id is a number instead of text, so reading the record fails during the first load.
    prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(),
                     QStringLiteral("[{\"id\":1}]"));
    const auto result = awaitTask(startRegistryStep(TimerSource::system()));
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("Legacy hardware import failed: ")).size(), 1)
            << CapturedLog::lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeviceRegistryStartupTest, ALoadThatHangsStartsWithNoDevicesAfterThreeSeconds)
{
    // A cloud that takes the restore request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    api = std::make_shared<ApiClient>(
            QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
    api->setJwtToken(QStringLiteral("token"));
    DeviceManager(*prefs).setDeviceActivationId(QStringLiteral("c1"), QStringLiteral("act-1"));

    ManualTimerSource timers;
    auto step = startRegistryStep(timers);
    // Waits until the load has really reached the server; advancing the timer earlier would not
    // test a request left hanging.
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
    EXPECT_TRUE(box->read(hardwareDevicesProvider)->state().isLoading());
    timers.advanceMs(StartupDiagnostics::kDeviceRegistryLimitMs);
    const auto result = awaitTask(std::move(step));
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(CapturedLog::startingWith(QStringLiteral("Legacy hardware import failed: ")).isEmpty());
    // The load is still pending, so the client is disposed and events are processed while the
    // server and the container still exist.
    api->dispose();
    test::processEvents();
}

} // namespace
} // namespace korvane
