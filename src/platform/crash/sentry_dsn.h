#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

// A crash-report project address, `<scheme>://<publicKey>@<host>[:port][/<prefix>]/<projectId>`.
// The public key authenticates the reports; it goes into a request header only, never into a
// URL or a log line.
class SentryDsn
{
public:
    // Nothing when the text is not such an address (no key, no project, not http or https).
    static std::optional<SentryDsn> parse(const QString &text);

    QUrl storeUrl() const { return m_storeUrl; }
    QString publicKey() const { return m_publicKey; }
    QString projectId() const { return m_projectId; }
    // The X-Sentry-Auth header's value.
    QByteArray authHeader(const QString &clientVersion) const;

private:
    SentryDsn() = default;

    QUrl m_storeUrl;
    QString m_publicKey;
    QString m_projectId;
};

} // namespace korvane
