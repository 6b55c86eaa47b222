#include "platform/lifecycle/session_lock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace korvane {
namespace {

using State = SessionLock::State;

class SessionLockTest : public ::testing::Test
{
protected:
    test::TempDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("support/app_running.lock"));
};

TEST_F(SessionLockTest, ACleanStartTakesTheLockAndACleanEndDeletesIt)
{
    SessionLock lock(m_path);
    const SessionLock::Outcome first = lock.acquire();
    EXPECT_EQ(first.state, State::Acquired);
    EXPECT_FALSE(first.previousSessionEnded);
    EXPECT_TRUE(QFileInfo::exists(m_path));
    lock.release();
    EXPECT_FALSE(QFileInfo::exists(m_path));
    EXPECT_FALSE(lock.acquire().previousSessionEnded) << "after a clean end";
}

TEST_F(SessionLockTest, ASecondInstanceIsNotACrashAndLeavesTheLockAlone)
{
    SessionLock running(m_path);
    ASSERT_EQ(running.acquire().state, State::Acquired);

    SessionLock second(m_path);
    const SessionLock::Outcome outcome = second.acquire();
    EXPECT_EQ(outcome.state, State::HeldElsewhere);
    EXPECT_FALSE(outcome.previousSessionEnded);
    EXPECT_EQ(outcome.ownerPid, QCoreApplication::applicationPid());
    second.release();
    EXPECT_TRUE(QFileInfo::exists(m_path)) << "the running instance's lock stays";
}

TEST_F(SessionLockTest, ALockLeftByAKilledInstanceIsTakenOverAsACrash)
{
    QProcess owner;
    owner.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(owner.waitForStarted());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    ASSERT_TRUE(test::writeLockFileOf(m_path, owner.processId(), QStringLiteral("sleep")));

    SessionLock lock(m_path);
    EXPECT_EQ(lock.acquire().state, State::HeldElsewhere) << "while its owner runs";

    owner.kill();
    owner.waitForFinished();
    const SessionLock::Outcome outcome = lock.acquire();
    EXPECT_EQ(outcome.state, State::Acquired);
    EXPECT_TRUE(outcome.previousSessionEnded);
    EXPECT_TRUE(lock.acquire().previousSessionEnded) << "the same answer while held";
}

TEST_F(SessionLockTest, AnOlderMarkerWithoutOwnerCountsAsAnAbnormalEnd)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    ASSERT_TRUE(test::writeFile(m_path, "2026-12-15T05:26:48.040"));
    SessionLock lock(m_path);
    const SessionLock::Outcome outcome = lock.acquire();
    EXPECT_EQ(outcome.state, State::Acquired);
    EXPECT_TRUE(outcome.previousSessionEnded);
}

TEST_F(SessionLockTest, OneLockPerFileInTheProcess)
{
    EXPECT_EQ(SessionLock::forPath(m_path), SessionLock::forPath(m_path));
    EXPECT_NE(SessionLock::forPath(m_path),
              SessionLock::forPath(m_dir.filePath(QStringLiteral("other.lock"))));
}

} // namespace
} // namespace korvane
