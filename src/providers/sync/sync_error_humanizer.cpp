/*
 * Turns an exception caught from a sync cycle into a kind, a raw text and a Turkish sentence.
 * describe() rethrows the exception to sort it by class and HTTP status, and turns to phrases in
 * its text while the kind is still other. humanize() then takes the sentence from the kind, or
 * searches the text with a separate phrase list when the kind says nothing. Both phrase searches
 * run in a fixed order, so a text that fits several groups gets the first one.
 */
#include "providers/sync/sync_error_humanizer.h"

#include "core_next/infrastructure/sync/sync_v4_http_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/errors/diagnostics.h"

#include <QRegularExpression>

#include <array>

namespace korvane::SyncErrorHumanizer {

namespace {

// Matches substrings whatever their case, so a phrase may be written in either case in the lists.
// An empty text matches none of them.
bool syncHumanizerContainsAny(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool syncHumanizerMentions401(const QString &text)
{
    // The lookarounds refuse a digit on either side: "HTTP 401:" matches, "4010" does not. Being
    // static, the pattern is compiled once, on the first call.
    static const QRegularExpression standalone(QStringLiteral("(?<![0-9])401(?![0-9])"));
    return standalone.match(text).hasMatch();
}

// Session phrases are tried before network ones: a text holding both "Status: 403" and
// "TimeoutException" is a session failure.
SyncFailureKind syncHumanizerKindOfText(const QString &text)
{
    // A cycle refused for want of this company's activation needs a new sign-in just the same.
    if (syncHumanizerContainsAny(text,
                                 { "Session expired",
                                   "Status: 401",
                                   "Status: 403",
                                   "active_device_activation_required" }))
        return SyncFailureKind::session;
    if (syncHumanizerContainsAny(text,
                                 { "SocketException",
                                   "No Internet connection",
                                   "Connection refused",
                                   "Failed host lookup",
                                   "Network is unreachable",
                                   "Status: 408",
                                   "Status: 502",
                                   "Status: 503",
                                   "Status: 504",
                                   "TimeoutException",
                                   "ClientException",
                                   "HandshakeException",
                                   "zaman aşımı" }))
        return SyncFailureKind::network;
    return SyncFailureKind::other;
}

} // namespace

QString humanize(const QString &text)
{
    // Tested before the session and conflict words, so "Connection refused (conflict check)" reads
    // as unreachable, not as a conflict.
    if (syncHumanizerContainsAny(text,
                                 { "socketexception",
                                   "failed host lookup",
                                   "network is unreachable",
                                   "connection refused",
                                   "clientexception",
                                   "connection timed out",
                                   "os error: no address associated with hostname" }))
        return kNetworkText;
    if (text.contains(QLatin1String("unauthorized"), Qt::CaseInsensitive)
        || syncHumanizerMentions401(text))
        return kSessionText;
    if (text.contains(QLatin1String("conflict"), Qt::CaseInsensitive))
        return kConflictText;
    // Trimming serves the blank test alone; a text that passes it is returned with its spaces.
    return text.trimmed().isEmpty() ? kUnknownText : text;
}

QString humanize(const SyncFailure &failure)
{
    switch (failure.kind) {
    case SyncFailureKind::network:
        return kNetworkText;
    case SyncFailureKind::session:
        return kSessionText;
    case SyncFailureKind::other:
        break;
    }
    // Conflict wording is looked for on this path alone: a network failure that mentions
    // "conflict" has already returned kNetworkText.
    return humanize(failure.text);
}

// The pointer must hold an exception, since std::rethrow_exception has undefined behaviour on a
// null one.
SyncFailure describe(const std::exception_ptr &error)
{
    SyncFailure failure;
    const ErrorInfo info = ErrorInfo::from(error);
    failure.text = info.text;
    failure.type = info.type;
    // Rethrowing is how the exception's class is reached through an exception_ptr; each handler
    // may leave the kind at other.
    try {
        std::rethrow_exception(error);
    } catch (const core_next::SyncException &sync) {
        failure.type = QString::fromLatin1(sync.kindName());
        failure.status = sync.status();
        // A server exception counts as network with 408 or from 500 up: 503 does, 409 stays other.
        // One without a status also stays other, because value_or(0) gives 0.
        if (dynamic_cast<const core_next::SyncUnauthorizedException *>(&sync)
            || dynamic_cast<const core_next::SyncForbiddenException *>(&sync))
            failure.kind = SyncFailureKind::session;
        else if (dynamic_cast<const core_next::SyncNetworkException *>(&sync)
                 || dynamic_cast<const core_next::SyncTimeoutException *>(&sync)
                 || (dynamic_cast<const core_next::SyncServerException *>(&sync)
                     && (sync.status() == 408 || sync.status().value_or(0) >= 500)))
            failure.kind = SyncFailureKind::network;
    } catch (const ApiException &api) {
        const std::optional<int> status = api.status();
        failure.status = status;
        // With a status present the number decides and the message is not looked at, so a 404
        // stays other here. The message prefix is consulted when there is no status.
        if (status && (*status == 401 || *status == 403))
            failure.kind = SyncFailureKind::session;
        else if (status && (*status == 408 || *status >= 500))
            failure.kind = SyncFailureKind::network;
        else if (!status && api.message().startsWith(QLatin1String("Network error during request")))
            // The transport's own wording differs by platform ("Connection refused", "Host ...
            // not found"); no answer came from the service either way.
            failure.kind = SyncFailureKind::network;
    } catch (...) {
        // Only asks which kind it is: any other failure is told apart by its text below.
    }
    // Client exceptions whose status settled nothing, such as a 409, come through here too. A kind
    // already found is never overruled by the wording.
    if (failure.kind == SyncFailureKind::other)
        failure.kind = syncHumanizerKindOfText(failure.text);
    return failure;
}

} // namespace korvane::SyncErrorHumanizer
