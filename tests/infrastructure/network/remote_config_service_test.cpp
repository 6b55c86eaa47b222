/*
 * Checks how RemoteConfigService decides the shared hardware switch from a fetched document, a
 * copy kept in preferences or its default. The tests drive fetchAndActivate against a local
 * scripted server or a port whose server is gone, then look at the switch, the stored text and the
 * log lines. Preferences are the only state that passes from one service instance to the next,
 * which is how a restart is imitated.
 */
#include "infrastructure/cloud/remote_config_service.h"

#include "infrastructure/network/api_client.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/scripted_http_server.h"
#include "support/coro_test_support.h"
#include "support/telemetry_capture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

const QString kKey = RemoteConfigService::kCachedRemoteConfigKey;
// Both texts are matched against what the service logs, so rewording them there breaks these
// tests.
const QString kSynced
        = QStringLiteral("[RemoteConfig] Successfully synced configurations from server.");
const QString kFailed = QStringLiteral("[RemoteConfig] Sync failed, using cached config. Error: ");

// The short limits make an exchange that gets no answer, or stalls in its body, end within a
// fraction of a second instead of holding up the test run.
std::shared_ptr<ApiClient> clientFor(const QString &base)
{
    ApiClientOptions options;
    options.answerTimeout = 400ms;
    options.bodyInactivityTimeout = 300ms;
    return std::make_shared<ApiClient>(base, options);
}

TEST(RemoteConfigServiceTest, AFirstStartWithoutNetworkUsesTheDefaults)
{
    // The server lives just long enough to be given a port. Once the inner block ends nothing
    // listens there, so the later request fails at the connection.
    quint16 closedPort = 0;
    {
        test::ScriptedHttpServer gone({});
        closedPort = gone.port();
    }
    auto prefs = std::make_shared<InMemoryPreferences>();
    RemoteConfigService service(
            prefs, clientFor(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort)));
    // The capture has to exist before the fetch, since the failure line is logged while that runs.
    test::TelemetryCapture log(TelemetryService::instance());

    test::run(service.fetchAndActivate());
    EXPECT_TRUE(service.isSharedHardwareEnabled());
    // A failed fetch must not write the default back, or a later start would take it for a stored
    // document.
    EXPECT_FALSE(prefs->containsKey(kKey));
    const auto failures = log.named(kFailed);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(
            failures.front().event().contains(QStringLiteral("Network error during request: ")));
}

TEST(RemoteConfigServiceTest, OnlyAUsableDocumentReplacesTheStoredCopy)
{
    // The stored copy turns the switch off while the default is on. A switch that reads true after
    // the fetch therefore shows that the stored copy was replaced.
    const QString stored = QStringLiteral(R"({"shared_hardware_enabled": false})");
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        bool replaces;
        bool enabled;
        // Points at one of the two constants above and is compared by address; nullptr, as in the
        // 204 row, expects neither line.
        const QString *logged; // the log line expected, or none
    } cases[] = {
        { "enabled again",
          200,
          R"({"shared_hardware_enabled":true,"sync_interval_seconds":60})",
          true,
          true,
          &kSynced },
        { "without the switch", 200, R"({"log_level":"debug"})", true, true, &kSynced },
        { "not JSON", 200, "<html>captive portal</html>", false, false, &kFailed },
        { "not an object", 200, "[true]", false, false, &kFailed },
        { "mistyped switch", 200, R"({"shared_hardware_enabled":"no"})", false, false, &kFailed },
        { "other success", 204, "", false, false, nullptr },
        { "server error", 500, "{}", false, false, &kFailed },
        { "expired session", 401, "{}", false, false, &kFailed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedHttpServer server([&c](const test::HttpRequest &) {
            test::HttpReply reply;
            reply.status = c.status;
            reply.body = c.body;
            return reply;
        });
        auto prefs = std::make_shared<InMemoryPreferences>();
        prefs->setString(kKey, stored);
        RemoteConfigService service(prefs, clientFor(server.apiBase()));
        test::TelemetryCapture log(TelemetryService::instance());

        test::run(service.fetchAndActivate());
        EXPECT_EQ(server.requests().at(0).target, "/api/v1/remote-config");
        // An accepted body is kept word for word, including keys this test never reads such as
        // sync_interval_seconds; a refused one leaves the old text untouched.
        EXPECT_EQ(prefs->getString(kKey), c.replaces ? QString::fromUtf8(c.body) : stored);
        EXPECT_EQ(service.isSharedHardwareEnabled(), c.enabled);
        EXPECT_EQ(log.named(kSynced).size(), c.logged == &kSynced ? 1u : 0u);
        EXPECT_EQ(log.named(kFailed).size(), c.logged == &kFailed ? 1u : 0u);
    }
}

TEST(RemoteConfigServiceTest, ASwitchedOffSettingOutlivesARestartWithoutNetwork)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    quint16 port = 0;
    {
        test::ScriptedHttpServer server([](const test::HttpRequest &) {
            return test::HttpReply::of(R"({"shared_hardware_enabled": false})");
        });
        port = server.port();
        RemoteConfigService first(prefs, clientFor(server.apiBase()));
        // With empty preferences the default is on, so the false seen after the fetch can only
        // come from the server's document.
        EXPECT_TRUE(first.isSharedHardwareEnabled());
        test::run(first.fetchAndActivate());
        EXPECT_FALSE(first.isSharedHardwareEnabled());
    }
    // The new service shares nothing with the first but the preferences, and the server has gone
    // with its block. The fetch can't help, so the false must come from the stored copy.
    RemoteConfigService afterRestart(
            prefs, clientFor(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port)));
    test::run(afterRestart.fetchAndActivate());
    EXPECT_FALSE(afterRestart.isSharedHardwareEnabled());
}

TEST(RemoteConfigServiceTest, TheStoredCopyDecidesEvenWhenOddlyShaped)
{
    const struct
    {
        // No value leaves the key unset, whereas QString() does write the key; both must end at
        // the default.
        std::optional<QString> cached;
        bool enabled;
    } cases[] = {
        { std::nullopt, true },
        { QString(), true },
        { QStringLiteral(R"({"shared_hardware_enabled":false})"), false },
        { QStringLiteral(R"({"shared_hardware_enabled":null})"), true },
        { QStringLiteral("not json"), true },
        { QStringLiteral("[false]"), true },
        // Stored by an older version that kept any body: never a reason to fail start-up.
        { QStringLiteral(R"({"shared_hardware_enabled":"no"})"), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cached.value_or(QStringLiteral("<none>")).toStdString());
        auto prefs = std::make_shared<InMemoryPreferences>();
        if (c.cached)
            prefs->setString(kKey, *c.cached);
        // No fetch is started here, so the stored copy alone decides the switch.
        const RemoteConfigService service(prefs,
                                          clientFor(QStringLiteral("http://127.0.0.1:9/api/v1")));
        EXPECT_EQ(service.isSharedHardwareEnabled(), c.enabled);
    }
}

} // namespace
} // namespace korvane
