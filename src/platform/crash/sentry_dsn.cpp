/*
 * Turns a project address into the URL reports go to and builds the header that carries its key.
 * Parsing either fills all three fields or yields nothing, so a parsed address never lacks a key
 * or a project id.
 */
#include "platform/crash/sentry_dsn.h"

namespace korvane {

std::optional<SentryDsn> SentryDsn::parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    QString path = url.path();
    // A trailing slash would leave the project id empty: `/sub/42/` is cut to `/sub/42`, which
    // gives id 42 and prefix `/sub`.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString projectId = path.mid(slash + 1);
    if (slash < 0 || projectId.isEmpty())
        return std::nullopt;

    SentryDsn dsn;
    dsn.m_publicKey = url.userName();
    dsn.m_projectId = projectId;
    QUrl store;
    store.setScheme(scheme);
    store.setHost(url.host());
    // port() is -1 when the address names none, and setPort(-1) keeps it unset.
    store.setPort(url.port());
    store.setPath(path.left(slash) + QStringLiteral("/api/") + projectId
                  + QStringLiteral("/store/"));
    dsn.m_storeUrl = store;
    return dsn;
}

QByteArray SentryDsn::authHeader(const QString &clientVersion) const
{
    return (QStringLiteral("Sentry sentry_version=7, sentry_key=") + m_publicKey
            + QStringLiteral(", sentry_client=korvane/") + clientVersion)
            .toUtf8();
}

} // namespace korvane
