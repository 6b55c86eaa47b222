/*
 * Checks that an exception thrown during event delivery reaches telemetry as a report and does not
 * stop the event loop. One exception is thrown through a direct send and one through a queued
 * call. The capture must start before either, because the reports are read from it in order of
 * arrival.
 */
#include "presentation/korvane_application.h"

#include "domain/services/error_boundary.h"
#include "domain/services/telemetry_service.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"

#include <QEvent>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("receipt layout failed");
        return QObject::event(event);
    }
};

TEST(KorvaneApplication, AnExceptionFromAnEventOrSlotIsReportedAndTheLoopGoesOn)
{
    ASSERT_NE(qobject_cast<KorvaneApplication *>(QCoreApplication::instance()), nullptr);
    test::TempDir documents;
    TelemetryService::instance().configure(documents.path());
    test::TelemetryCapture capture(TelemetryService::instance());

    ThrowingObject receiver;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));

    bool ranAfter = false;
    QMetaObject::invokeMethod(
            &receiver, [] { throw std::runtime_error("slot failed"); }, Qt::QueuedConnection);
    // Queued after the throwing call for the same receiver, so it runs only if the loop survived
    // that exception.
    QMetaObject::invokeMethod(
            &receiver, [&ranAfter] { ranAfter = true; }, Qt::QueuedConnection);
    test::processEvents();
    EXPECT_TRUE(ranAfter);

    const auto reports = capture.named("error:unhandled_async_error");
    ASSERT_EQ(reports.size(), 2u);
    // The receiver reads QObject because ThrowingObject has no Q_OBJECT macro and so reports the
    // class name of its base.
    EXPECT_EQ(reports.at(0).event(),
              "error:unhandled_async_error | where:event:User receiver:QObject");
    EXPECT_EQ(reports.at(0).correlationId(),
              ErrorBoundary::generateErrorReference("receipt layout failed"));
    EXPECT_EQ(reports.at(0).level(), LogLevel::critical);
    EXPECT_EQ(reports.at(1).errorMessage(), QStringLiteral("slot failed"));
    EXPECT_EQ(capture.crashes.size(), 2u);
}

} // namespace
} // namespace korvane
