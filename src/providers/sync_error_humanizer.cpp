/*
 * Sorts sync errors into network, session or other and picks the text users see. An exception is
 * judged by its HTTP status first, and by its text where the status settles nothing. The resulting
 * kind selects a message directly; only the kind other goes back to the raw text for one.
 */
#include "providers/sync_error_humanizer.h"

#include "infrastructure/network/api_exception.h"
#include "platform/errors/diagnostics.h"

#include <QRegularExpression>

#include <array>

namespace korvane::SyncErrorHumanizer {

namespace {

bool syncHumanizerContainsAny(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Finds 401 only as a number of its own: "error 401:" matches, "14015" and "4012" do not.
bool syncHumanizerMentions401(const QString &text)
{
    static const QRegularExpression standalone(QStringLiteral("(?<![0-9])401(?![0-9])"));
    return standalone.match(text).hasMatch();
}

// Session phrases are tested first, so a text with both "Status: 403" and "TimeoutException"
// counts as session.
SyncFailureKind syncHumanizerKindOfText(const QString &text)
{
    // A cycle refused for want of this company's activation needs a new sign-in just the same.
    if (syncHumanizerContainsAny(text, { "Session expired", "Status: 401", "Status: 403",
                                         "active_device_activation_required" }))
        return SyncFailureKind::session;
    if (syncHumanizerContainsAny(text,
                                 { "SocketException", "No Internet connection",
                                   "Connection refused", "Failed host lookup",
                                   "Network is unreachable", "Status: 408", "Status: 502",
                                   "Status: 503", "Status: 504", "TimeoutException",
                                   "ClientException", "HandshakeException", "zaman aşımı" }))
        return SyncFailureKind::network;
    return SyncFailureKind::other;
}

} // namespace

// The first match wins, so "unauthorized" beats "conflict". A text that no rule matches is
// returned unchanged; only a blank one becomes the unknown text.
QString humanize(const QString &text)
{
    if (syncHumanizerContainsAny(text,
                                 { "socketexception", "failed host lookup",
                                   "network is unreachable", "connection refused",
                                   "clientexception", "connection timed out",
                                   "os error: no address associated with hostname" }))
        return kNetworkText;
    if (text.contains(QLatin1String("unauthorized"), Qt::CaseInsensitive)
        || syncHumanizerMentions401(text))
        return kSessionText;
    if (text.contains(QLatin1String("conflict"), Qt::CaseInsensitive))
        return kConflictText;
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
    // This search has phrases of its own, so a failure of kind other whose text says
    // "unauthorized" still gets the session text.
    return humanize(failure.text);
}

SyncFailure describe(const std::exception_ptr &error)
{
    SyncFailure failure;
    failure.text = ErrorInfo::from(error).text;
    // Rethrowing gives access to the exception's type, so error must not be null. Exceptions other
    // than ApiException are swallowed and left to the text check.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &api) {
        const std::optional<int> status = api.status();
        // A status such as 409 or 422 matches no branch here and goes on to the text check.
        if (status && (*status == 401 || *status == 403))
            failure.kind = SyncFailureKind::session;
        else if (status && (*status == 408 || *status >= 500))
            failure.kind = SyncFailureKind::network;
        else if (!status && api.message().startsWith(QLatin1String("Network error during request")))
            // The transport's own wording differs by platform ("Connection refused", "Host ...
            // not found"); no answer came from the service either way.
            failure.kind = SyncFailureKind::network;
    } catch (...) {
    }
    if (failure.kind == SyncFailureKind::other)
        failure.kind = syncHumanizerKindOfText(failure.text);
    return failure;
}

} // namespace korvane::SyncErrorHumanizer
