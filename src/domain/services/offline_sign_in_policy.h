#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// Failed offline sign-ins of one local user, kept in its `users` row.
struct SignInLock
{
    int failedAttempts = 0;
    std::optional<QDateTime> lockedUntil;

    bool operator==(const SignInLock &) const = default;
};

// When a workstation that cannot reach the cloud may let a user in on the locally stored hash.
// A stored sign-in and an offline sign-in both rest on the time the account was last verified
// online; without one, or with a clock that now stands before it (set back to stretch the
// limit), the user must sign in online. Wrong passwords are limited, so the local hashes cannot
// be guessed through the sign-in form.
class OfflineSignInPolicy
{
public:
    // An offline sign-in is refused from the 7th whole day after the last verification on.
    static constexpr int kMaxOfflineDays = 6;
    // A stored sign-in survives start-up while the whole days are at most the lease.
    static constexpr int kDefaultLeaseDays = 7;
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr int kLockoutMinutes = 15;
    // Clocks of workstations drift; a few minutes behind the verification is no set-back clock.
    static constexpr qint64 kClockToleranceMs = 5 * 60 * 1000;

    static QString noVerificationMessage();
    static QString expiredMessage();
    static QString lockedMessage();

    // Whole days from `from` to `to`, fractions dropped toward zero (negative when `to` is
    // earlier).
    static qint64 wholeDays(const QDateTime &from, const QDateTime &to);

    // Why an offline sign-in with a correct password is refused, or nullopt when it may go on.
    // `lastLocalSignIn` is the user's last offline sign-in: the clock may not go back behind it
    // either.
    static std::optional<QString>
    offlineSignInRefusal(const std::optional<QDateTime> &verifiedAt,
                         const std::optional<QDateTime> &lastLocalSignIn,
                         const QDateTime &now);

    // Whether the stored sign-in may be restored at start-up without an online check. A user
    // never verified, or a clock before the verification, does not pass.
    static bool
    leaseHolds(const std::optional<QDateTime> &verifiedAt, int leaseDays, const QDateTime &now);

    static bool isLocked(const SignInLock &lock, const QDateTime &now);
    // The lock after one more wrong password: locked for kLockoutMinutes once the attempts reach
    // kMaxFailedAttempts, counting again from zero after that.
    static SignInLock afterFailure(const SignInLock &lock, const QDateTime &now);

private:
    static bool clockBefore(const std::optional<QDateTime> &floor, const QDateTime &now);
};

} // namespace korvane
