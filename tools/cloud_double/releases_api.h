#pragma once

#include "http.h"
#include "request_context.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korvane::cloud_double {

// Published releases and their installers. The check answers the newest release on the asked
// channel that is newer than the caller's version; the installer download honours "Range" (206
// with Content-Range) and otherwise sends the whole file (200). The control publishes releases
// and cuts or stalls the next downloads after a number of bytes.
class ReleasesApi
{
public:
    HttpResponse check(const RequestContext &context) const;
    // `id` is the path's last segment.
    HttpResponse download(const RequestContext &context, const QString &id);

    // The control: "releases/publish" and "releases/fault". nullopt for other names.
    std::optional<HttpResponse> handleControl(const QString &name, const Json &args);
    void reset();

    // Whether `current` is older than `candidate` (dotted numbers, then the build after "+").
    static bool versionOlder(const QString &current, const QString &candidate);

private:
    struct Release
    {
        QString id;
        QString version;
        QString channel;
        QByteArray bytes;
        std::optional<QString> sha256Hash;
        std::optional<QString> signature;
        bool force = false;
        std::optional<QString> notes;
        bool announceSize = true;
        QString urlForm; // absolute, api, relative
        bool snakeKeys = false;
    };
    struct BodyFault
    {
        HttpResponse::Fault fault = HttpResponse::Fault::CutBody;
        qsizetype afterBytes = 0;
        int remaining = 1;
    };

    HttpResponse publish(const Json &args);
    Json describe(const Release &release, const QString &origin) const;

    QList<Release> m_releases;
    QList<BodyFault> m_faults;
};

} // namespace korvane::cloud_double
