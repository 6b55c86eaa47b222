#include "config/environment_config.h"
#include "platform/logging/log_categories.h"

#include <QProcessEnvironment>
#include <QUrl>

// The deployment's addresses, chosen when the program is built (see sources.cmake).
#ifndef KORVANE_DEFAULT_API_BASE
#define KORVANE_DEFAULT_API_BASE "https://api.korvane.com.tr/api/v1"
#endif
#ifndef KORVANE_DEFAULT_SENTRY_DSN
#define KORVANE_DEFAULT_SENTRY_DSN ""
#endif
#ifndef KORVANE_DEFAULT_RELEASE_KEYS
#define KORVANE_DEFAULT_RELEASE_KEYS ""
#endif
#ifndef KORVANE_DEFAULT_PORTAL_BASE
#define KORVANE_DEFAULT_PORTAL_BASE ""
#endif

namespace korvane {
namespace {

std::optional<EnvironmentConfig> &installed()
{
    static std::optional<EnvironmentConfig> config;
    return config;
}

void takeSetting(const QProcessEnvironment &env, const char *name, QString &field)
{
    const QString value = env.value(QLatin1String(name)).trimmed();
    if (!value.isEmpty())
        field = value;
}

} // namespace

QString toString(AppEnvironment environment)
{
    switch (environment) {
    case AppEnvironment::dev:
        return QStringLiteral("AppEnvironment.dev");
    case AppEnvironment::staging:
        return QStringLiteral("AppEnvironment.staging");
    case AppEnvironment::prod:
        break;
    }
    return QStringLiteral("AppEnvironment.prod");
}

std::optional<AppEnvironment> appEnvironmentFromName(const QString &name)
{
    if (name == QLatin1String("dev"))
        return AppEnvironment::dev;
    if (name == QLatin1String("staging"))
        return AppEnvironment::staging;
    if (name == QLatin1String("prod"))
        return AppEnvironment::prod;
    return std::nullopt;
}

QString EnvironmentConfig::builtInApiBaseUrl()
{
    return QStringLiteral(KORVANE_DEFAULT_API_BASE);
}

QString EnvironmentConfig::builtInCrashReportDsn()
{
    return QStringLiteral(KORVANE_DEFAULT_SENTRY_DSN);
}

QString EnvironmentConfig::builtInCustomerPortalBaseUrl()
{
    return QStringLiteral(KORVANE_DEFAULT_PORTAL_BASE);
}

QStringList EnvironmentConfig::builtInReleaseKeys()
{
    return parseReleaseKeys(QStringLiteral(KORVANE_DEFAULT_RELEASE_KEYS));
}

QStringList EnvironmentConfig::parseReleaseKeys(const QString &text)
{
    QStringList keys;
    for (const QString &entry : text.split(QLatin1Char(','))) {
        const QString key = entry.trimmed();
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

QString EnvironmentConfig::wsBaseUrl() const
{
    const QUrl base(apiBaseUrl);
    const bool secure = base.scheme() == QLatin1String("https");
    QString path = base.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    QUrl ws;
    ws.setScheme(secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    ws.setHost(base.host());
    ws.setPort(base.port(secure ? 443 : 80));
    ws.setPath(path + QStringLiteral("/realtime/live"));
    return ws.toString();
}

EnvironmentConfig EnvironmentConfig::fromEnvironment(const QProcessEnvironment &env)
{
    EnvironmentConfig config;
    const QString environment = env.value(QStringLiteral("KORVANE_ENVIRONMENT")).trimmed();
    if (!environment.isEmpty()) {
        if (const auto parsed = appEnvironmentFromName(environment))
            config.environment = *parsed;
        else
            qCWarning(lcConfig, "unknown KORVANE_ENVIRONMENT \"%s\", staying on prod",
                     qPrintable(environment));
    }
    takeSetting(env, "KORVANE_API_BASE", config.apiBaseUrl);
    takeSetting(env, "KORVANE_RELEASES_PATH", config.releasesPath);
    takeSetting(env, "KORVANE_CHANNEL", config.updateChannel);
    takeSetting(env, "KORVANE_SENTRY_DSN", config.crashReportDsn);
    takeSetting(env, "KORVANE_PORTAL_BASE", config.customerPortalBaseUrl);
    while (config.customerPortalBaseUrl.endsWith(QLatin1Char('/')))
        config.customerPortalBaseUrl.chop(1);
    takeSetting(env, "KORVANE_WHATSAPP_HOST", config.whatsAppClickToChatHost);
    takeSetting(env, "KORVANE_LABEL_FONT", config.labelFontPath);
    // A production build must not be talked into trusting a key by its surroundings.
    if (config.environment != AppEnvironment::prod)
        config.trustedReleaseKeys = parseReleaseKeys(
                config.trustedReleaseKeys.join(QLatin1Char(',')) + QLatin1Char(',')
                + env.value(QStringLiteral("KORVANE_RELEASE_KEYS")));
    config.coreNextPilot
            = env.value(QStringLiteral("KORVANE_CORE_NEXT_PILOT")).trimmed() == QLatin1String("1");
    const QString aliases = env.value(QStringLiteral("KORVANE_TENANT_ALIASES"));
    for (const QString &pair : aliases.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString id = pair.left(equals).trimmed();
        const QString alias = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        if (id.isEmpty() || alias.isEmpty())
            qCWarning(lcConfig, "ignoring tenant alias \"%s\"", qPrintable(pair));
        else
            config.tenantAliases.insert(id, alias);
    }
    return config;
}

EnvironmentConfig EnvironmentConfig::current()
{
    static const EnvironmentConfig fromProcess
            = fromEnvironment(QProcessEnvironment::systemEnvironment());
    const auto &override = installed();
    return override ? *override : fromProcess;
}

ScopedEnvironmentConfig::ScopedEnvironmentConfig(EnvironmentConfig config)
    : m_previous(installed())
{
    installed() = std::move(config);
}

ScopedEnvironmentConfig::~ScopedEnvironmentConfig()
{
    installed() = std::move(m_previous);
}

} // namespace korvane
