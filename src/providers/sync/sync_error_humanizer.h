#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace korvane {

// How a failed cycle is told: the cloud out of reach (no connection, a time-out, the server
// failing), the session given up or refused, or anything else.
enum class SyncFailureKind { network, session, other };

// A failure of a cycle as the state holder records it: its raw text and its kind.
struct SyncFailure
{
    QString text;
    SyncFailureKind kind = SyncFailureKind::other;
    // The failure's class ("SyncTimeoutException", "ApiException" …) and HTTP status, when known.
    QString type;
    std::optional<int> status;
};

// The one mapping from a sync failure to the Turkish text users see. Raw texts never reach a
// screen: they go to the telemetry log, and the screens show what this gives.
namespace SyncErrorHumanizer {

inline const QString kNetworkText = QStringLiteral(
        "Sunucuya ulaşılamıyor. Satışlarınız ve işlemleriniz cihazda güvende saklanıyor; "
        "bağlantı geldiğinde otomatik eşitlenecek.");
inline const QString kSessionText
        = QStringLiteral("Oturum süresi doldu. Lütfen tekrar giriş yapın.");
inline const QString kConflictText = QStringLiteral(
        "Farklı bir cihazdaki son kayıtlarla senkronizasyon çakışması tespit edildi.");
inline const QString kUnknownText = QStringLiteral("Bilinmeyen bir senkronizasyon uyarısı.");

// By text alone: the first matching phrase wins; an unmatched text is shown as it is, a blank
// one as the unknown warning. "401" counts only as a number of its own, so a count such as
// "1401 kayıt" is not read as an expired session.
QString humanize(const QString &text);

// By kind first (a failure whose kind is known reads the same whatever its wording, so a
// refused connection reads as unreachable on every platform), else by text.
QString humanize(const SyncFailure &failure);

// The text and kind of a failure caught from a cycle: the API client's and the Core Next sync
// client's failures by their status and kind (401 and 403 are the session; 408, 5xx, time-outs
// and transport failures the network) and the phrases the platforms use for the same conditions.
SyncFailure describe(const std::exception_ptr &error);

} // namespace SyncErrorHumanizer

} // namespace korvane
