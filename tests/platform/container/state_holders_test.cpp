#include "platform/container/async_notifier.h"
#include "platform/container/async_value.h"
#include "platform/container/state_notifier.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

struct NoEquality
{
    int n = 0;
};

TEST(StateNotifier, EmitsChangedOnlyForADifferentState)
{
    StateNotifier<QString> names(QStringLiteral("Kasiyer"));
    QSignalSpy spy(&names, &StateNotifierBase::changed);
    names.setState(QStringLiteral("Kasiyer"));
    EXPECT_EQ(spy.count(), 0);
    names.setState(QStringLiteral("Ayşe"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(names.state(), QStringLiteral("Ayşe"));

    // Without a way to compare, every set is a change.
    StateNotifier<NoEquality> plain(NoEquality {});
    QSignalSpy plainSpy(&plain, &StateNotifierBase::changed);
    plain.setState(NoEquality {});
    plain.setState(NoEquality {});
    EXPECT_EQ(plainSpy.count(), 2);
}

using IntValue = AsyncValue<int>;

struct PreviousCase
{
    const char *name;
    IntValue next;
    IntValue previous;
    IntValue::Status status;
    std::optional<int> value;
    bool hasError;
};

class AsyncValuePrevious : public ::testing::TestWithParam<PreviousCase>
{
};

TEST_P(AsyncValuePrevious, KeepsWhatTheNewStateLacks)
{
    const auto &c = GetParam();
    const IntValue v = c.next.copyWithPrevious(c.previous);
    EXPECT_EQ(v.status(), c.status);
    EXPECT_EQ(v.isLoading(), c.status == IntValue::Status::Loading);
    EXPECT_EQ(v.hasValue(), c.value.has_value());
    if (c.value) {
        EXPECT_EQ(v.value(), *c.value);
    }
    EXPECT_EQ(v.hasError(), c.hasError);
}

const auto failure = std::make_exception_ptr(std::runtime_error("okunamadı"));

INSTANTIATE_TEST_SUITE_P(Cases,
                         AsyncValuePrevious,
                         ::testing::Values(PreviousCase { "ReloadKeepsData",
                                                          IntValue::loading(),
                                                          IntValue::data(1),
                                                          IntValue::Status::Loading,
                                                          1,
                                                          false },
                                           PreviousCase { "FailureKeepsData",
                                                          IntValue::error(failure),
                                                          IntValue::data(1),
                                                          IntValue::Status::Error,
                                                          1,
                                                          true },
                                           PreviousCase { "DataReplacesData",
                                                          IntValue::data(2),
                                                          IntValue::data(1),
                                                          IntValue::Status::Data,
                                                          2,
                                                          false },
                                           PreviousCase { "DataClearsError",
                                                          IntValue::data(2),
                                                          IntValue::error(failure),
                                                          IntValue::Status::Data,
                                                          2,
                                                          false },
                                           PreviousCase { "RetryKeepsError",
                                                          IntValue::loading(),
                                                          IntValue::error(failure),
                                                          IntValue::Status::Loading,
                                                          std::nullopt,
                                                          true },
                                           PreviousCase { "FirstLoad",
                                                          IntValue::loading(),
                                                          IntValue::loading(),
                                                          IntValue::Status::Loading,
                                                          std::nullopt,
                                                          false }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AsyncValue, ValueWithoutDataRethrowsTheErrorOrRefuses)
{
    const IntValue failed = IntValue::error(failure);
    EXPECT_EQ(failed.error().exception, failure);
    EXPECT_EQ(failed.error().message, QStringLiteral("okunamadı"));
    EXPECT_EQ(IntValue::error(failure, QStringLiteral("Kayıt yok")).error().message,
              QStringLiteral("Kayıt yok"));
    EXPECT_THROW(failed.value(), std::runtime_error);
    EXPECT_THROW(IntValue::loading().value(), std::logic_error);
    EXPECT_EQ(IntValue::loading().valueOrNull(), nullptr);
    EXPECT_FALSE(IntValue::data(1).error().exception);
}

// A load that answers `value` (or fails when value < 0) after `ms` milliseconds of timer.
QCoro::Task<int> later(int ms, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (value < 0)
        throw std::runtime_error("sunucu yanıt vermedi");
    co_return value;
}

TEST(AsyncNotifier, ANewerLoadSupersedesAnOlderOneWhicheverFinishesFirst)
{
    struct Case
    {
        int firstMs;
        int secondMs;
    };
    for (const Case c : { Case { 80, 5 }, Case { 5, 60 } }) {
        AsyncNotifier<int> holder;
        QSignalSpy spy(&holder, &StateNotifierBase::changed);
        EXPECT_TRUE(QCoro::waitFor(holder.load(later(1, 10))));
        ASSERT_EQ(holder.state().value(), 10);

        auto first = holder.load(later(c.firstMs, 1));
        auto second = holder.load(later(c.secondMs, 2));
        EXPECT_TRUE(holder.state().isLoading());
        EXPECT_EQ(holder.state().value(), 10) << "the previous data stays while loading";

        EXPECT_FALSE(QCoro::waitFor(first)) << "first load " << c.firstMs << " ms";
        EXPECT_TRUE(QCoro::waitFor(second));
        EXPECT_FALSE(holder.state().isLoading());
        EXPECT_EQ(holder.state().value(), 2);
        // 10, loading, 2: the superseded result never reached the state, and the second
        // start changed nothing that was already loading.
        EXPECT_EQ(spy.count(), 3);
    }
}

TEST(AsyncNotifier, AFailedLoadKeepsTheDataAndTheHolderMayDieMidLoad)
{
    AsyncNotifier<int> holder;
    QCoro::waitFor(holder.load(later(1, 10)));
    EXPECT_TRUE(QCoro::waitFor(holder.load(later(1, -1))));
    EXPECT_TRUE(holder.state().hasError());
    EXPECT_EQ(holder.state().error().message, QStringLiteral("sunucu yanıt vermedi"));
    EXPECT_EQ(holder.state().value(), 10);

    // Plain callbacks use the same tickets.
    const quint64 stale = holder.beginLoad();
    const quint64 current = holder.beginLoad();
    EXPECT_FALSE(holder.complete(stale, 1));
    EXPECT_TRUE(holder.complete(current, 3));
    EXPECT_EQ(holder.state().value(), 3);

    auto doomed = std::make_unique<AsyncNotifier<int>>();
    auto pending = doomed->load(later(20, 4));
    doomed.reset();
    EXPECT_FALSE(QCoro::waitFor(pending));
}

} // namespace
} // namespace korvane
