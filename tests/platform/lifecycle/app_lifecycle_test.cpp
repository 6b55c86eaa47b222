#include "platform/lifecycle/app_lifecycle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace korvane {
namespace {

TEST(AppLifecycle, ResumedFiresOnEveryReturnToTheActiveStateButNotAtStart)
{
    struct Step
    {
        Qt::ApplicationState state;
        int resumedSoFar;
    };
    const Step steps[] = {
        { Qt::ApplicationActive, 0 }, // the first activation is the start, not a return
        { Qt::ApplicationActive, 0 }, // repeated reports change nothing
        { Qt::ApplicationInactive, 0 },  { Qt::ApplicationActive, 1 },
        { Qt::ApplicationHidden, 1 },    { Qt::ApplicationActive, 2 },
        { Qt::ApplicationSuspended, 2 }, { Qt::ApplicationInactive, 2 },
        { Qt::ApplicationActive, 3 },
    };
    AppLifecycle lifecycle;
    QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
    for (const Step &step : steps) {
        lifecycle.handleApplicationState(step.state);
        EXPECT_EQ(resumed.count(), step.resumedSoFar) << int(step.state);
    }
    lifecycle.notifyResumed();
    EXPECT_EQ(resumed.count(), 4);
}

TEST(AppLifecycle, DetachedFiresOnceWhenTheApplicationIsAboutToQuit)
{
    AppLifecycle lifecycle;
    QSignalSpy detached(&lifecycle, &AppLifecycle::detached);
    // The application's own signal, as QCoreApplication sends it when its event loop ends.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(detached.count(), 1);
    lifecycle.notifyDetached();
    EXPECT_EQ(detached.count(), 1);

    AppLifecycle byHand;
    QSignalSpy handDetached(&byHand, &AppLifecycle::detached);
    byHand.notifyDetached();
    EXPECT_EQ(handDetached.count(), 1);
}

TEST(AppLifecycle, TheProcessWideInstanceIsOneObject)
{
    EXPECT_EQ(&AppLifecycle::instance(), &AppLifecycle::instance());
    EXPECT_EQ(AppLifecycle::instance().parent(), QCoreApplication::instance());
}

} // namespace
} // namespace korvane
