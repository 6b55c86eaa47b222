#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QProcessEnvironment;

namespace korvane {

enum class AppEnvironment { dev, staging, prod };

// "AppEnvironment." followed by the value's name.
QString toString(AppEnvironment environment);
// The environment named "dev", "staging" or "prod"; nullopt for any other name.
std::optional<AppEnvironment> appEnvironmentFromName(const QString &name);

// Where the cloud API, the update service and the crash reports live, and which update channel
// this installation follows. The values built in are the deployment's; each can be replaced by an
// environment variable, which is how tests and scripts/run point the program at a loopback cloud:
//   KORVANE_ENVIRONMENT (dev, staging, prod), KORVANE_API_BASE, KORVANE_RELEASES_PATH,
//   KORVANE_CHANNEL, KORVANE_SENTRY_DSN (empty: crash reporting off), KORVANE_TENANT_ALIASES,
//   KORVANE_PORTAL_BASE (the customer portal that answers statement links; none built in, and
//   without one reminders go out without a link), KORVANE_WHATSAPP_HOST, KORVANE_LABEL_FONT,
//   KORVANE_RELEASE_KEYS (more trusted release keys; ignored in prod, which trusts only the
//   build's), KORVANE_CORE_NEXT_PILOT ("1": this installation's company is a Core Next pilot).
struct EnvironmentConfig
{
    AppEnvironment environment = AppEnvironment::prod;
    QString apiBaseUrl = builtInApiBaseUrl();
    QString releasesPath = QStringLiteral("/releases");
    QString updateChannel = QStringLiteral("stable");
    QString crashReportDsn = builtInCrashReportDsn();
    // Scheme and host of the customer portal, without a trailing slash.
    QString customerPortalBaseUrl = builtInCustomerPortalBaseUrl();
    // Company ids that stand for a named tenant ("comp-…" → "korvane"), the deployment's own:
    // none built in; KORVANE_TENANT_ALIASES gives them as "id=alias,id=alias".
    QMap<QString, QString> tenantAliases;
    // The company this installation is signed in as counts as allowed onto Core Next, under the
    // tenant its shop's name gives (the one its copy is kept under): a tester's or a support
    // engineer's way to run a shop on Core Next. Off: only the aliases above are.
    bool coreNextPilot = false;
    // The host of WhatsApp's click-to-chat links ("https://" + host + "/" + number).
    QString whatsAppClickToChatHost = QStringLiteral("wa.me");
    // The TrueType file canvas labels are drawn with, registered as the family KorvaneLabelFont;
    // empty: the Liberation Sans faces the program embeds. Liberation Sans has Arial's metrics, so
    // labels lay out as on the shop's Windows machines.
    QString labelFontPath;

    // The RSA public moduli (decimal) that may sign a release, in the order they are tried, with
    // the exponent 65537. The build names them; none are built in, and without one no update
    // installs.
    QStringList trustedReleaseKeys = builtInReleaseKeys();

    // The realtime web socket: the API base with ws/wss, its host and port, and "/realtime/live"
    // after its path.
    QString wsBaseUrl() const;

    // The built-in values with those the given environment sets (blank values are ignored).
    static EnvironmentConfig fromEnvironment(const QProcessEnvironment &env);

    // The configuration of this process: read from the process environment on first use and
    // constant afterwards (unless a test installs another with ScopedEnvironmentConfig).
    static EnvironmentConfig current();

    static QString builtInApiBaseUrl();
    static QString builtInCrashReportDsn();
    static QString builtInCustomerPortalBaseUrl();
    static QStringList builtInReleaseKeys();
    // Comma-separated moduli, each trimmed, without empty entries or repeats, in their order.
    static QStringList parseReleaseKeys(const QString &text);

    bool operator==(const EnvironmentConfig &) const = default;
};

// Installs a configuration for the life of a scope (tests that start a loopback cloud on a port
// they learn only at run time); the previous one comes back afterwards. GUI thread only.
class ScopedEnvironmentConfig
{
public:
    explicit ScopedEnvironmentConfig(EnvironmentConfig config);
    ~ScopedEnvironmentConfig();
    ScopedEnvironmentConfig(const ScopedEnvironmentConfig &) = delete;
    ScopedEnvironmentConfig &operator=(const ScopedEnvironmentConfig &) = delete;

private:
    std::optional<EnvironmentConfig> m_previous;
};

} // namespace korvane
