#include "config/environment_config.h"

#include "support/test_support.h"

#include <QProcessEnvironment>
#include <QUrl>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(EnvironmentConfig, BuiltInValues)
{
    const EnvironmentConfig config = EnvironmentConfig::fromEnvironment(QProcessEnvironment());
    EXPECT_EQ(config.environment, AppEnvironment::prod);
    EXPECT_EQ(toString(config.environment), QStringLiteral("AppEnvironment.prod"));
    EXPECT_EQ(config.releasesPath, QStringLiteral("/releases"));
    EXPECT_EQ(config.updateChannel, QStringLiteral("stable"));
    EXPECT_FALSE(config.coreNextPilot);
    const QUrl api(config.apiBaseUrl);
    EXPECT_EQ(api.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(api.path().endsWith(QStringLiteral("/api/v1"))) << config.apiBaseUrl;
}

TEST(EnvironmentConfig, EnvironmentVariablesReplaceTheBuiltInValues)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVANE_ENVIRONMENT"), QStringLiteral("dev"));
    env.insert(QStringLiteral("KORVANE_API_BASE"),
               QStringLiteral(" http://127.0.0.1:18080/api/v1 "));
    env.insert(QStringLiteral("KORVANE_RELEASES_PATH"), QStringLiteral("/rel"));
    env.insert(QStringLiteral("KORVANE_CHANNEL"), QStringLiteral("beta"));
    env.insert(QStringLiteral("KORVANE_SENTRY_DSN"), QStringLiteral("http://key@127.0.0.1:9/1"));
    env.insert(QStringLiteral("KORVANE_CORE_NEXT_PILOT"), QStringLiteral("1"));
    const EnvironmentConfig config = EnvironmentConfig::fromEnvironment(env);
    EXPECT_TRUE(config.coreNextPilot);
    EXPECT_EQ(config.environment, AppEnvironment::dev);
    EXPECT_EQ(config.apiBaseUrl, QStringLiteral("http://127.0.0.1:18080/api/v1"));
    EXPECT_EQ(config.releasesPath, QStringLiteral("/rel"));
    EXPECT_EQ(config.updateChannel, QStringLiteral("beta"));
    EXPECT_EQ(config.crashReportDsn, QStringLiteral("http://key@127.0.0.1:9/1"));
    EXPECT_EQ(config.wsBaseUrl(), QStringLiteral("ws://127.0.0.1:18080/api/v1/realtime/live"));
}

TEST(EnvironmentConfig, BlankOrUnknownVariablesKeepTheBuiltInValues)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVANE_ENVIRONMENT"), QStringLiteral("production"));
    env.insert(QStringLiteral("KORVANE_API_BASE"), QStringLiteral("   "));
    env.insert(QStringLiteral("KORVANE_CHANNEL"), QString());
    EXPECT_EQ(EnvironmentConfig::fromEnvironment(env),
              EnvironmentConfig::fromEnvironment(QProcessEnvironment()));
}

TEST(EnvironmentConfig, WebSocketAddressFollowsTheApiBase)
{
    const struct
    {
        const char *apiBase;
        const char *ws;
    } cases[] = {
        { "https://api.example.com/api/v1/", "wss://api.example.com:443/api/v1/realtime/live" },
        { "http://10.0.0.5:8080/api/v1", "ws://10.0.0.5:8080/api/v1/realtime/live" },
        { "http://10.0.0.5/api/v1", "ws://10.0.0.5:80/api/v1/realtime/live" },
        { "https://api.example.com:8443/api/v1?x=1",
          "wss://api.example.com:8443/api/v1/realtime/live" },
    };
    for (const auto &c : cases) {
        EnvironmentConfig config;
        config.apiBaseUrl = QString::fromLatin1(c.apiBase);
        EXPECT_EQ(config.wsBaseUrl(), QString::fromLatin1(c.ws)) << c.apiBase;
    }
}

TEST(EnvironmentConfig, ScopedConfigurationIsRestored)
{
    const EnvironmentConfig before = EnvironmentConfig::current();
    {
        EnvironmentConfig loopback;
        loopback.apiBaseUrl = QStringLiteral("http://127.0.0.1:1/api/v1");
        ScopedEnvironmentConfig scope(loopback);
        EXPECT_EQ(EnvironmentConfig::current().apiBaseUrl, loopback.apiBaseUrl);
    }
    EXPECT_EQ(EnvironmentConfig::current(), before);
}

} // namespace
} // namespace korvane
