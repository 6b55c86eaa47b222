/*
 * Checks the time rules for signing in offline: when a sign-in is refused, how long a lease holds
 * after the last verification, and how wrong passwords lock the account for a while. The policy
 * functions take the current time as an argument, so the tests move time by passing other
 * instants. The lock is a value too: afterFailure() returns the next one, which must be handed
 * into the following call.
 */
#include "domain/services/offline_sign_in_policy.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const QDateTime kVerified(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

QDateTime after(qint64 hours, qint64 minutes = 0)
{
    // Negative arguments give instants before the verification: after(0, -4) is four minutes
    // earlier.
    return kVerified.addSecs((hours * 60 + minutes) * 60);
}

TEST(OfflineSignInPolicyTest, OfflineSignInAndRestoreTable)
{
    using P = OfflineSignInPolicy;
    struct Case
    {
        const char *name;
        std::optional<QDateTime> verifiedAt;
        std::optional<QDateTime> lastLocalSignIn;
        QDateTime now;
        // Empty means that the sign-in is allowed.
        std::optional<QString> signInRefusal;
        bool leaseHolds; // with the default lease of 7 days
    };
    // Both rules count whole days but end differently. At 7 days 23 hours the count is 7: sign-in
    // is already refused, while a 7-day lease still holds and only fails at 8. A clock behind the
    // last offline sign-in blocks the sign-in alone, because leaseHolds() is not given that time.
    const Case cases[] = {
        { "an hour later", kVerified, {}, after(1), {}, true },
        { "6 days 23 hours", kVerified, {}, after(6 * 24 + 23), {}, true },
        { "7 whole days", kVerified, {}, after(7 * 24), P::expiredMessage(), true },
        { "7 days 23 hours", kVerified, {}, after(7 * 24 + 23), P::expiredMessage(), true },
        { "8 whole days", kVerified, {}, after(8 * 24), P::expiredMessage(), false },
        { "never verified", {}, {}, after(1), P::noVerificationMessage(), false },
        { "clock a few minutes behind", kVerified, {}, after(0, -4), {}, true },
        { "clock set back a day", kVerified, {}, after(-24), P::expiredMessage(), false },
        { "clock set back behind the last offline sign-in",
          kVerified,
          after(5 * 24),
          after(2 * 24),
          P::expiredMessage(),
          true },
        { "clock after the last offline sign-in",
          kVerified,
          after(2 * 24),
          after(3 * 24),
          {},
          true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::offlineSignInRefusal(c.verifiedAt, c.lastLocalSignIn, c.now), c.signInRefusal);
        EXPECT_EQ(P::leaseHolds(c.verifiedAt, P::kDefaultLeaseDays, c.now), c.leaseHolds);
    }
    // One whole day exceeds a lease of 0 days.
    EXPECT_FALSE(P::leaseHolds(kVerified, 0, after(24)));
    EXPECT_TRUE(P::leaseHolds(kVerified, 30, after(29 * 24)));
}

TEST(OfflineSignInPolicyTest, WrongPasswordsLockForAWhile)
{
    using P = OfflineSignInPolicy;
    SignInLock lock;
    QDateTime now = kVerified;
    // Stops one short of the limit; the failure after the loop is the one that locks.
    for (int i = 1; i < P::kMaxFailedAttempts; ++i) {
        lock = P::afterFailure(lock, now);
        EXPECT_EQ(lock.failedAttempts, i);
        EXPECT_FALSE(P::isLocked(lock, now));
    }
    lock = P::afterFailure(lock, now);
    EXPECT_TRUE(P::isLocked(lock, now));
    // The lock covers its last second and is over at exactly kLockoutMinutes.
    EXPECT_TRUE(P::isLocked(lock, now.addSecs(P::kLockoutMinutes * 60 - 1)));
    EXPECT_FALSE(P::isLocked(lock, now.addSecs(P::kLockoutMinutes * 60)));
    // After the lock has run out the count starts again.
    now = now.addSecs(P::kLockoutMinutes * 60);
    lock = P::afterFailure(lock, now);
    EXPECT_EQ(lock.failedAttempts, 1);
    EXPECT_FALSE(P::isLocked(lock, now));
}

} // namespace
} // namespace korvane
