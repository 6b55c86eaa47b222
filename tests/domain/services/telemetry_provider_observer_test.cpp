/*
 * Checks that an observer attached to a Container turns provider trouble into telemetry. One
 * provider throws while it is being built; the other is built well and later moves through error
 * states by setState. Both routes end in the same capture and are told apart by the prefix of the
 * event name.
 */
#include "domain/services/telemetry_provider_observer.h"

#include "domain/services/telemetry_service.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "support/telemetry_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

using AsyncCount = StateNotifier<AsyncValue<int>>;

// The return type is spelled out because a lambda that only throws would otherwise be deduced to
// return void.
const Provider<int> brokenProvider { "brokenProvider", [](Ref &) -> std::shared_ptr<int> {
                                        throw std::runtime_error("veritabanı açılamadı");
                                    } };
const Provider<AsyncCount> asyncCountProvider { "asyncCountProvider", [](Ref &) {
                                                   return std::make_shared<AsyncCount>(
                                                           AsyncValue<int>::loading());
                                               } };

TEST(TelemetryProviderObserver, LogsFailingProvidersAndNewErrorStatesOnce)
{
    TelemetryService telemetry;
    test::TelemetryCapture capture(telemetry);
    Container container({}, { std::make_shared<TelemetryProviderObserver>(telemetry) });

    // The observer only watches: the exception still reaches the caller of read.
    EXPECT_THROW(container.read(brokenProvider), std::runtime_error);
    const auto failures = capture.named("error:provider_failed:");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.at(0).event(), "error:provider_failed:brokenProvider");
    EXPECT_EQ(failures.at(0).level(), LogLevel::error);
    EXPECT_EQ(failures.at(0).errorMessage(), QStringLiteral("veritabanı açılamadı"));
    EXPECT_EQ(capture.crashes.size(), 1u);

    const auto holder = container.read(asyncCountProvider);
    // The next two states share this exception pointer and the third error has its own, so three
    // error states must give two entries.
    const auto first = std::make_exception_ptr(std::runtime_error("sunucu yanıt vermedi"));
    holder->setState(AsyncValue<int>::error(first));
    // The same failure again, with other text: not a new error.
    holder->setState(AsyncValue<int>::error(first, QStringLiteral("yeniden denendi")));
    holder->setState(AsyncValue<int>::error(
            std::make_exception_ptr(std::runtime_error("bağlantı kesildi"))));
    // Leaving the error state for data adds no entry, which the count below confirms.
    holder->setState(AsyncValue<int>::data(3));

    const auto states = capture.named("error:provider_error_state:");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at(0).event(), "error:provider_error_state:asyncCountProvider");
    EXPECT_EQ(states.at(0).errorMessage(), QStringLiteral("sunucu yanıt vermedi"));
    EXPECT_EQ(states.at(1).errorMessage(), QStringLiteral("bağlantı kesildi"));
}

} // namespace
} // namespace korvane
