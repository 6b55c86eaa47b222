/*
 * Pins down the rules of the coroutine helpers: what a time limit does to the task it abandons, on
 * which thread a worker's result arrives, who wins a Completer, and how a coroutine notices that
 * its object is gone. The small coroutines at the top supply tasks that are slow, failing or
 * finished at once, and a shared Progress lets a test see that a task ran to its end even after
 * nobody awaited it. Most tests use short real delays; the last two move a manual clock instead.
 */
#include "platform/async/alive_guard.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "support/await_task.h"
#include "support/coro_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>

namespace korvane {
namespace {

struct Progress
{
    bool finished = false;
};

// Waits `ms`, marks the progress it was given (by shared pointer, as a coroutine must hold it),
// then answers `value`.
QCoro::Task<int> slowValue(int ms, int value, std::shared_ptr<Progress> progress)
{
    co_await delay(ms);
    progress->finished = true;
    co_return value;
}

// Marks its progress before it throws, so a test can tell that the failure has happened even when
// the exception was dropped.
QCoro::Task<int> failAfter(int ms, std::shared_ptr<Progress> progress)
{
    co_await delay(ms);
    progress->finished = true;
    throw std::runtime_error("Bağlantı koptu");
}

QCoro::Task<> slowVoid(int ms, std::shared_ptr<Progress> progress)
{
    co_await delay(ms);
    progress->finished = true;
}

QCoro::Task<int> immediate(int value)
{
    co_return value;
}

// A type of its own shows that an exception comes back as what it was, and not as a plain
// std::runtime_error.
class TestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

TEST(Delay, FinishesOnALaterTurnOfTheEventLoop)
{
    auto waiting = delay(10);
    EXPECT_FALSE(waiting.isReady());
    test::awaitTask(std::move(waiting));
}

TEST(WithTimeout, TheLimitFiresFirstAndTheLoserStillRunsToItsEnd)
{
    auto progress = std::make_shared<Progress>();
    // The task needs 300 ms and the limit is 20 ms, so the answer is empty. The limit does not
    // cancel the task: its progress is still unset here and is set later by the running event
    // loop.
    const std::optional<int> result = test::awaitTask(withTimeout(slowValue(300, 7, progress), 20));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(progress->finished);
    EXPECT_TRUE(test::waitUntil([&] { return progress->finished; }));
}

TEST(WithTimeout, AResultWithinTheLimitIsGivenBack)
{
    auto progress = std::make_shared<Progress>();
    EXPECT_EQ(test::awaitTask(withTimeout(slowValue(10, 42, progress), 2000)), 42);
    // A task that is already finished wins even against a limit of 0.
    EXPECT_EQ(test::awaitTask(withTimeout(immediate(5), 0)), 5);

    // The spent limit timer must not fire into the finished race later.
    test::processEvents();
}

TEST(WithTimeout, AFailureWithinTheLimitIsRethrownAndALateOneIsDropped)
{
    auto early = std::make_shared<Progress>();
    EXPECT_THROW(test::awaitTask(withTimeout(failAfter(5, early), 2000)), std::runtime_error);

    auto late = std::make_shared<Progress>();
    // The limit passes at 10 ms and the failure comes at 100 ms. By then the caller has its empty
    // answer, so the exception must not surface anywhere while the events are processed.
    EXPECT_FALSE(test::awaitTask(withTimeout(failAfter(100, late), 10)).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return late->finished; }));
    test::processEvents();
}

// With no value to hand back, the answer is a plain bool instead of an optional: true if the task
// ended before the limit.
TEST(WithTimeout, ATaskWithoutValueAnswersWhetherItFinishedInTime)
{
    auto quick = std::make_shared<Progress>();
    EXPECT_TRUE(test::awaitTask(withTimeout(slowVoid(5, quick), 2000)));

    auto slow = std::make_shared<Progress>();
    EXPECT_FALSE(test::awaitTask(withTimeout(slowVoid(200, slow), 10)));
    EXPECT_FALSE(slow->finished);
    EXPECT_TRUE(test::waitUntil([&] { return slow->finished; }));
}

TEST(RunInWorker, RunsOffTheGuiThreadAndAnswersOnIt)
{
    QThread *const gui = QThread::currentThread();
    // A coroutine lambda reads its captures from the lambda object, so that object is kept in a
    // variable until the task has been awaited.
    const auto run = [gui]() -> QCoro::Task<std::pair<bool, bool>> {
        const int sum = co_await runInWorker([gui] {
            int total = 0;
            for (int i = 1; i <= 100; ++i)
                total += i;
            // The -1 spoils the sum if the work runs on the GUI thread, so the comparison with
            // 5050 (100 * 101 / 2) checks the thread as well as the result.
            if (QThread::currentThread() == gui)
                return -1;
            return total;
        });
        co_return std::pair { sum == 5050, QThread::currentThread() == gui };
    };
    const auto [rightSum, backOnGui] = test::awaitTask(run());
    EXPECT_TRUE(rightSum);
    EXPECT_TRUE(backOnGui);

    bool ran = false;
    test::awaitTask(runInWorker([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
}

// A worker's reports reach the awaiting thread as queued calls; its result must not overtake
// them, even when the worker has ended before its result is awaited.
TEST(RunInWorker, WhatTheWorkerPostedBeforeItsEndArrivesBeforeItsResult)
{
    QObject here;
    QStringList seen;
    const auto run = [&]() -> QCoro::Task<> {
        QFuture<int> ended = QtConcurrent::run([&here, &seen] {
            QMetaObject::invokeMethod(
                    &here, [&seen] { seen << "report"; }, Qt::QueuedConnection);
            return 7;
        });
        // Blocks this thread until the worker has ended, so the report is still queued and
        // undelivered when the result is asked for. Handing over the 7 at once would put it ahead
        // of "report".
        ended.waitForFinished();
        const int value = co_await takeWorkerResult(std::move(ended));
        seen << QString::number(value);
        co_await runInWorker([&here, &seen] {
            QMetaObject::invokeMethod(
                    &here, [&seen] { seen << "last"; }, Qt::QueuedConnection);
        });
        seen << "done";
    };
    test::awaitTask(run());
    EXPECT_EQ(seen, (QStringList { "report", "7", "last", "done" }));
}

TEST(RunInWorker, AnExceptionOfTheWorkerIsRethrownAsItself)
{
    try {
        test::awaitTask(runInWorker([]() -> int { throw TestError("Dosya okunamadı"); }));
        FAIL() << "no exception";
    } catch (const TestError &e) {
        EXPECT_STREQ(e.what(), "Dosya okunamadı");
    }
    // A worker without a return value has to pass its exception on as well.
    EXPECT_THROW(test::awaitTask(runInWorker([] { throw std::logic_error("void"); })),
                 std::logic_error);
}

TEST(Completer, TheFirstCompletionWinsAndReachesEveryWaiter)
{
    Completer<QString> completer;
    auto first = completer.future();
    auto second = completer.future();
    EXPECT_FALSE(first.isReady());

    // Only the first call returns true; the later value and the later error are refused and change
    // nothing for the waiters.
    EXPECT_TRUE(completer.complete(QStringLiteral("ilk")));
    EXPECT_FALSE(completer.complete(QStringLiteral("ikinci")));
    EXPECT_FALSE(completer.completeError(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(test::awaitTask(std::move(first)), QStringLiteral("ilk"));
    EXPECT_EQ(test::awaitTask(std::move(second)), QStringLiteral("ilk"));
    // A waiter that comes after the completion gets it at once.
    EXPECT_EQ(test::awaitTask(completer.future()), QStringLiteral("ilk"));

    Completer<> failing;
    auto waiting = failing.future();
    failing.completeError(std::make_exception_ptr(TestError("iptal")));
    EXPECT_THROW(test::awaitTask(std::move(waiting)), TestError);
}

// A screen-like object that keeps working after an await only while it is still there.
QCoro::Task<bool> touchAfterAwait(QObject *object, int ms)
{
    // Has to be created before the await, while the object certainly exists. Set up after the
    // delay, it would be given a pointer that may already dangle.
    AliveGuard alive(object);
    co_await delay(ms);
    if (!alive)
        co_return false;
    object->setObjectName(QStringLiteral("touched"));
    co_return true;
}

TEST(AliveGuard, SeesAnObjectDeletedWhileTheCoroutineWaited)
{
    auto *kept = new QObject;
    EXPECT_TRUE(test::awaitTask(touchAfterAwait(kept, 5)));
    EXPECT_EQ(kept->objectName(), QStringLiteral("touched"));
    delete kept;

    auto *doomed = new QObject;
    // The coroutine runs up to its delay during this call, so the guard is in place before the
    // object is deleted on the next line.
    auto task = touchAfterAwait(doomed, 50);
    delete doomed;
    EXPECT_FALSE(test::awaitTask(std::move(task)));
}

TEST(ManualTimerSource, FiresDueTimersInDeadlineOrderAndMovesItsClock)
{
    auto clock = std::make_shared<ManualClock>();
    const QDateTime start = clock->now();
    ManualTimerSource timers(clock);
    QStringList fired;
    auto late = timers.startSingleShot(300, [&] { fired << QStringLiteral("300"); });
    std::unique_ptr<TimerSource::Handle> chained;
    auto early = timers.startSingleShot(100, [&] {
        fired << QStringLiteral("100");
        // Started when the clock stands at 100, so it is due at 150 and fires within the same
        // advance to 299. This works only if the clock stops at each deadline; jumping straight to
        // 299 would make it due at 349. The handle is kept outside the callback because dropping a
        // handle cancels its timer, as the reset below does.
        chained = timers.startSingleShot(50, [&] { fired << QStringLiteral("150"); });
    });
    auto cancelled = timers.startSingleShot(200, [&] { fired << QStringLiteral("200"); });
    cancelled.reset();
    EXPECT_EQ(timers.pendingCount(), 2);
    timers.advanceMs(299);
    EXPECT_EQ(fired, (QStringList { QStringLiteral("100"), QStringLiteral("150") }));
    timers.advanceMs(1);
    EXPECT_EQ(fired.last(), QStringLiteral("300"));
    EXPECT_EQ(start.msecsTo(clock->now()), 300);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(ManualTimerSource, LimitsAwaitedTasksWithoutWaiting)
{
    ManualTimerSource timers;
    Completer<int> never;
    auto limited = withTimeout(never.future(), 10000, timers);
    // Started without blocking, so the test can move the clock by hand: nothing at 9999 ms, the
    // limit at 10000.
    const auto outcome = test::start(std::move(limited));
    timers.advanceMs(9999);
    EXPECT_FALSE(outcome->done);
    timers.advanceMs(1);
    ASSERT_TRUE(outcome->done);
    // Two layers: the outer value says that the awaited task gave an answer, the inner one is the
    // empty optional of withTimeout.
    EXPECT_FALSE(outcome->value->has_value()) << "the limit passed";
    never.complete(1); // the abandoned task ends too
}

} // namespace
} // namespace korvane
