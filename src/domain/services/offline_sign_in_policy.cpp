/*
 * Decides on offline access purely from the times and counters passed in. Nothing is stored here,
 * so the caller must keep the SignInLock that afterFailure returns and pass it to the next call.
 */
#include "domain/services/offline_sign_in_policy.h"

namespace korvane {

QString OfflineSignInPolicy::noVerificationMessage()
{
    return QStringLiteral("Çevrimdışı giriş için önceden senkronizasyon gereklidir.");
}

QString OfflineSignInPolicy::expiredMessage()
{
    return QStringLiteral(
            "Güvenlik nedeniyle (offline policy) 7 günde bir çevrimiçi giriş yapmalısınız.");
}

QString OfflineSignInPolicy::lockedMessage()
{
    return QStringLiteral(
            "Çok fazla hatalı deneme yapıldı. Lütfen birkaç dakika sonra tekrar deneyin.");
}

// Epoch milliseconds keep time zones and daylight saving out of the count; 6 days and 23 hours
// give 6.
qint64 OfflineSignInPolicy::wholeDays(const QDateTime &from, const QDateTime &to)
{
    return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / (24LL * 60 * 60 * 1000);
}

// A missing or invalid floor sets no limit. A clock 4 minutes behind the floor passes, one 6
// minutes behind does not.
bool OfflineSignInPolicy::clockBefore(const std::optional<QDateTime> &floor, const QDateTime &now)
{
    return floor && floor->isValid()
            && now.toMSecsSinceEpoch() < floor->toMSecsSinceEpoch() - kClockToleranceMs;
}

std::optional<QString>
OfflineSignInPolicy::offlineSignInRefusal(const std::optional<QDateTime> &verifiedAt,
                                          const std::optional<QDateTime> &lastLocalSignIn,
                                          const QDateTime &now)
{
    if (!verifiedAt || !verifiedAt->isValid())
        return noVerificationMessage();
    // The day count alone would not catch a clock set back, since it turns small or negative and
    // stays under the limit.
    if (clockBefore(verifiedAt, now) || clockBefore(lastLocalSignIn, now))
        return expiredMessage();
    if (wholeDays(*verifiedAt, now) > kMaxOfflineDays)
        return expiredMessage();
    return std::nullopt;
}

bool OfflineSignInPolicy::leaseHolds(const std::optional<QDateTime> &verifiedAt,
                                     int leaseDays,
                                     const QDateTime &now)
{
    if (!verifiedAt || !verifiedAt->isValid() || clockBefore(verifiedAt, now))
        return false;
    // With a lease of 7, 7 days and 23 hours still hold; 8 days do not.
    return wholeDays(*verifiedAt, now) <= leaseDays;
}

bool OfflineSignInPolicy::isLocked(const SignInLock &lock, const QDateTime &now)
{
    return lock.lockedUntil && lock.lockedUntil->isValid()
            && now.toMSecsSinceEpoch() < lock.lockedUntil->toMSecsSinceEpoch();
}

// A failure below the limit returns no lock time, so ask isLocked first: recording one during a
// lock would end it.
SignInLock OfflineSignInPolicy::afterFailure(const SignInLock &lock, const QDateTime &now)
{
    const int attempts = lock.failedAttempts + 1;
    if (attempts >= kMaxFailedAttempts)
        return SignInLock { 0, now.addSecs(qint64(kLockoutMinutes) * 60) };
    return SignInLock { attempts, std::nullopt };
}

} // namespace korvane
