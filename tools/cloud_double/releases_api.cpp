/*
 * Keeps published releases and queued download faults in lists and answers update checks and
 * installer downloads from them. Publishing appends a release with its bytes; a check picks the
 * newest release on a channel and describes it with a URL ending in the release id, and a download
 * finds the bytes by that id. Filtering and picking share one version comparison, so they agree on
 * what newer means. Later downloads use up the faults in the order they were queued.
 */
#include "releases_api.h"

#include "platform/crypto/digest.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace korvane::cloud_double {
namespace {

// Pads to three numbers, so "1.2" gives 1, 2, 0. A piece that is no number counts as 0, because
// toLongLong returns 0 when it fails.
QList<qint64> releaseVersionNumbers(const QString &dotted)
{
    QList<qint64> numbers;
    for (const QString &piece : dotted.split(QLatin1Char('.')))
        numbers.append(piece.trimmed().toLongLong());
    while (numbers.size() < 3)
        numbers.append(0);
    return numbers;
}

// Takes a JSON integer or a string holding one, so 5 and "5" both give 5. A missing or null
// argument gives the fallback; anything else, such as 1.5 or "abc", is a 400.
qint64 releaseArgInteger(const Json &args, const char *key, qint64 fallback)
{
    if (!args.contains(key) || args[key].is_null())
        return fallback;
    if (args[key].is_number_integer())
        return args[key].get<qint64>();
    if (args[key].is_string()) {
        bool ok = false;
        const qint64 value = args[key].get<QString>().toLongLong(&ok);
        if (ok)
            return value;
    }
    throw ApiError(400, "VALIDATION_ERROR",
                   QStringLiteral("'%1' must be an integer").arg(QLatin1String(key)));
}

// The fallback stands in only for a missing or null argument. A value that is neither a boolean
// nor the exact text "true" gives false, even where the fallback is true.
bool releaseArgFlag(const Json &args, const char *key, bool fallback)
{
    if (!args.contains(key) || args[key].is_null())
        return fallback;
    if (args[key].is_boolean())
        return args[key].get<bool>();
    return args[key].is_string() && args[key].get<QString>() == QLatin1String("true");
}

} // namespace

// Compares the dotted numbers first and the build after "+" only when those are equal. "v1.2.0+3"
// is older than "1.2+7": both read as 1, 2, 0, and 3 is less than 7. A version without a build
// counts as build 0, and equal versions are not older in either direction.
bool ReleasesApi::versionOlder(const QString &current, const QString &candidate)
{
    const auto split = [](QString text) {
        text = text.trimmed();
        if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
            text.remove(0, 1);
        const qsizetype plus = text.indexOf(QLatin1Char('+'));
        return std::pair { releaseVersionNumbers(plus < 0 ? text : text.left(plus)),
                           plus < 0 ? 0 : text.mid(plus + 1).toLongLong() };
    };
    auto [a, buildA] = split(current);
    auto [b, buildB] = split(candidate);
    const qsizetype length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    if (a != b)
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    return buildA < buildB;
}

// Of the releases on exactly the asked channel that are newer than the caller, the highest wins.
// Between equal versions the one published first stays, because the comparison is strict. newest
// points into m_releases, so the list must not change before describe() has read it.
HttpResponse ReleasesApi::check(const RequestContext &context) const
{
    const QUrlQuery &query = context.request.query;
    const QString current = query.queryItemValue(QStringLiteral("current_version"));
    const QString channel = query.queryItemValue(QStringLiteral("channel"));
    const Release *newest = nullptr;
    for (const Release &release : m_releases) {
        if (release.channel != channel || !versionOlder(current, release.version))
            continue;
        if (!newest || versionOlder(newest->version, release.version))
            newest = &release;
    }
    if (!newest)
        return HttpResponse::json(200, Json { { "hasUpdate", false },
                                              { "latestVersion", current } });
    return HttpResponse::json(200, describe(*newest, context.origin));
}

Json ReleasesApi::describe(const Release &release, const QString &origin) const
{
    const QString file = QStringLiteral("/file/") + release.id;
    QString url;
    if (release.urlForm == QLatin1String("relative"))
        url = file;
    else if (release.urlForm == QLatin1String("api"))
        url = QStringLiteral("/api/v1/releases") + file;
    else
        url = origin + QStringLiteral("/api/v1/releases") + file;
    // Multi-word keys come in two spellings, chosen per release; signature and channel read the
    // same in both.
    const auto key = [&](const char *camel, const char *snake) {
        return std::string(release.snakeKeys ? snake : camel);
    };
    Json answer = Json::object();
    answer[key("hasUpdate", "has_update")] = true;
    answer[key("isForceUpdate", "is_force_update")] = release.force;
    answer[key("latestVersion", "latest_version")] = release.version;
    answer[key("downloadUrl", "download_url")] = url;
    answer[key("sha256Hash", "sha256_hash")]
            = release.sha256Hash ? Json(*release.sha256Hash) : Json(nullptr);
    answer["signature"] = release.signature ? Json(*release.signature) : Json(nullptr);
    answer[key("fileSizeBytes", "file_size_bytes")]
            = release.announceSize ? Json(qint64(release.bytes.size())) : Json(nullptr);
    answer[key("releaseNotes", "release_notes")]
            = release.notes ? Json(*release.notes) : Json(nullptr);
    answer["channel"] = release.channel;
    return answer;
}

HttpResponse ReleasesApi::download(const RequestContext &context, const QString &id)
{
    const auto found = std::find_if(m_releases.cbegin(), m_releases.cend(),
                                    [&](const Release &r) { return r.id == id; });
    if (found == m_releases.cend())
        throw ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen sürüm dosyası."));
    const QByteArray &bytes = found->bytes;
    HttpResponse response;
    response.setHeader("Content-Type", "application/octet-stream");
    response.setHeader("Accept-Ranges", "bytes");
    // Only an open-ended range from one offset is recognised. Another form, such as "bytes=0-99",
    // does not match and gets the whole file.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-$"));
    const QRegularExpressionMatch match
            = range.match(QString::fromLatin1(context.request.header("Range").trimmed()));
    qsizetype start = 0;
    if (match.hasMatch()) {
        start = match.captured(1).toLongLong();
        // For 1000 bytes the last valid start is 999, answered as "bytes 400-999/1000" for a start
        // of 400. This refusal returns before the fault queue is looked at, so it uses up no
        // fault.
        if (start >= bytes.size()) {
            response.status = 416;
            response.setHeader("Content-Range", "bytes */" + QByteArray::number(bytes.size()));
            return response;
        }
        response.status = 206;
        response.setHeader("Content-Range",
                           "bytes " + QByteArray::number(start) + '-'
                                   + QByteArray::number(bytes.size() - 1) + '/'
                                   + QByteArray::number(bytes.size()));
    }
    response.body = start > 0 ? bytes.mid(start) : bytes;
    // Only the first queued fault applies, and it stays in front until its count runs out: with a
    // count of 2 it marks two downloads, then the next fault takes over. The body is left complete
    // here; the fault and its byte count travel with the response.
    if (!m_faults.isEmpty()) {
        BodyFault &fault = m_faults.first();
        response.fault = fault.fault;
        response.partialBodyBytes = fault.afterBytes;
        if (--fault.remaining <= 0)
            m_faults.removeFirst();
    }
    return response;
}

HttpResponse ReleasesApi::publish(const Json &args)
{
    Release release;
    // Ids count up from 1 and stay unique because releases are only removed all at once, by
    // reset().
    release.id = QString::number(m_releases.size() + 1);
    release.version = requiredText(args, "version");
    release.channel = optionalText(args, "channel").value_or(QStringLiteral("stable"));
    if (const auto path = optionalText(args, "file")) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw ApiError(400, "VALIDATION_ERROR", QStringLiteral("'file' cannot be read"));
        release.bytes = file.readAll();
    } else {
        release.bytes = QByteArray::fromBase64(
                optionalText(args, "content_base64").value_or(QString()).toLatin1());
    }
    release.sha256Hash = optionalText(args, "sha256_hash");
    release.signature = optionalText(args, "signature");
    release.force = releaseArgFlag(args, "force", false);
    release.notes = optionalText(args, "notes");
    release.announceSize = releaseArgFlag(args, "announce_size", true);
    release.urlForm = optionalText(args, "url_form").value_or(QStringLiteral("absolute"));
    release.snakeKeys = optionalText(args, "keys").value_or(QString()) == QLatin1String("snake");
    m_releases.append(release);
    // This digest is computed from the stored bytes, while an sha256_hash argument is kept as
    // given, so the announced hash may differ from it on purpose.
    return HttpResponse::json(
            200, Json { { "id", release.id },
                        { "size", qint64(release.bytes.size()) },
                        { "sha256", crypto::toHex(crypto::sha256(release.bytes)) } });
}

std::optional<HttpResponse> ReleasesApi::handleControl(const QString &name, const Json &args)
{
    if (name == QLatin1String("releases/publish"))
        return publish(args);
    if (name == QLatin1String("releases/fault")) {
        BodyFault fault;
        const QString mode = optionalText(args, "mode").value_or(QStringLiteral("cut"));
        if (mode == QLatin1String("stall"))
            fault.fault = HttpResponse::Fault::StallBody;
        else if (mode != QLatin1String("cut"))
            throw ApiError(400, "VALIDATION_ERROR", "'mode' is cut or stall");
        fault.afterBytes = releaseArgInteger(args, "after_bytes", 0);
        fault.remaining = int(releaseArgInteger(args, "count", 1));
        m_faults.append(fault);
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    return std::nullopt;
}

void ReleasesApi::reset()
{
    m_releases.clear();
    m_faults.clear();
}

} // namespace korvane::cloud_double
