/*
 * Follows a barcode from key presses to the listeners of UnifiedScannerService. The service is
 * first tested alone, then behind a real window whose ScannerStreamPublisher recognises fast
 * typing as a scan and passes it on. Scans are delivered through the event loop, so a test calls
 * processEvents() before it looks at what was heard. Time comes from a manual clock and manual
 * timers, so no test waits for real.
 */
#include "infrastructure/hardware/unified_scanner_service.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/scanner_stream_publisher.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace korvane {
namespace {

using test::awaitTask;

TEST(UnifiedScannerServiceTest, InitializeTwiceAnswersTheKeyboardModeAndChangesNothing)
{
    UnifiedScannerService service;
    EXPECT_EQ(service.mode(), ScannerMode::none);
    EXPECT_FALSE(service.isInitialized());
    EXPECT_EQ(awaitTask(service.initialize()), ScannerMode::usbKeyboard);
    EXPECT_EQ(awaitTask(service.initialize()), ScannerMode::usbKeyboard);
    EXPECT_EQ(service.mode(), ScannerMode::usbKeyboard);
    EXPECT_TRUE(service.isInitialized());
}

TEST(UnifiedScannerServiceTest, ScansArriveAfterTheCallAndOnlyForLaterListeners)
{
    UnifiedScannerService service;
    QObject early;
    QStringList heard;
    service.listen(&early, [&](const ScanEvent &event) { heard << event.code; });
    service.addScan({ QStringLiteral("111"), {} });
    // addScan() returns before anyone hears the scan, so a listener never runs inside the caller's
    // own code.
    EXPECT_TRUE(heard.isEmpty());
    QObject late;
    QStringList lateHeard;
    service.listen(&late, [&](const ScanEvent &event) { lateHeard << event.code; });
    test::processEvents();
    EXPECT_EQ(heard, QStringList { "111" });
    // The scan was added before the late listener came, so the late one misses it.
    EXPECT_TRUE(lateHeard.isEmpty());

    {
        // A listener lives as long as the QObject it was registered with: this one dies with the
        // block, and the next scan must not reach it.
        QObject gone;
        service.listen(&gone, [&](const ScanEvent &) { ADD_FAILURE() << "a dead listener heard"; });
    }
    service.addScan({ QStringLiteral("222"), {} });
    test::processEvents();
    EXPECT_EQ(heard, (QStringList { "111", "222" }));
    EXPECT_EQ(lateHeard, QStringList { "222" });
}

// A window with a page that takes scans itself and a focused field, with the window's publisher.
class ScannerStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed start makes each time in the tests depend only on the gaps given to type() and
        // enter().
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        publisher = new ScannerStreamPublisher(&window, service);
        window.resize(400, 200);
        // The native window exists once the widget is shown, and send() needs it.
        window.show();
        field->setFocus();
        test::processEvents();
    }

    // Types the text with the given gap before each key, by moving the clock and not by waiting.
    // The default of 10 ms is scanner speed.
    void type(const QString &text, qint64 gapMs = 10)
    {
        for (const QChar c : text) {
            clock->advanceMs(gapMs);
            // Qt numbers its digit keys in sequence, so '8' is Key_0 + 8, and its letter keys by
            // the upper-case letter. The text passed beside it keeps the case as typed.
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode());
            send(key, QString(c));
        }
    }
    void enter(qint64 gapMs = 10)
    {
        clock->advanceMs(gapMs);
        send(Qt::Key_Return, QStringLiteral("\r"));
    }
    void send(int key, const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // The event goes to the window and not to the field, so it travels through Qt's own
        // forwarding to the focused widget, as a real key press does.
        QApplication::sendEvent(window.windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(window.windowHandle(), &release);
    }

    // Order matters here: the scoped clock is built from the clock above it, and the window,
    // declared after the service, is destroyed before it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    std::shared_ptr<UnifiedScannerService> service = std::make_shared<UnifiedScannerService>();
    QWidget window;
    QLineEdit *field = nullptr;
    ScannerStreamPublisher *publisher = nullptr;
};

TEST_F(ScannerStreamTest, AWedgeScanReachesEveryListenerAndStillReachesTheField)
{
    QObject first;
    QObject second;
    QStringList firstHeard;
    QStringList secondHeard;
    service->listen(&first, [&](const ScanEvent &e) { firstHeard << e.code; });
    service->listen(&second, [&](const ScanEvent &e) {
        secondHeard << e.code;
        // Nothing moves the clock between Enter and delivery, so the scan's time equals the
        // current one: 13 digits and Enter at 10 ms each make 09:00:00.140.
        EXPECT_EQ(e.scannedAt, clock->now());
    });
    int enters = 0;
    QObject::connect(field, &QLineEdit::returnPressed, field, [&] { ++enters; });

    type(QStringLiteral("8690000000011"));
    enter();
    test::processEvents();
    EXPECT_EQ(firstHeard, QStringList { "8690000000011" });
    EXPECT_EQ(secondHeard, QStringList { "8690000000011" });
    // The publisher only observes: the field got the code and its Enter.
    EXPECT_EQ(field->text(), "8690000000011");
    EXPECT_EQ(enters, 1);

    // A person typing slowly is no scan.
    field->clear();
    type(QStringLiteral("123"), 200);
    // The gaps are twenty times those of the scan above, so the count of scans heard stays at one.
    enter(200);
    test::processEvents();
    EXPECT_EQ(firstHeard.size(), 1);
}

TEST_F(ScannerStreamTest, TheScannerCheckEndsWithItsTimeOutWhenNothingIsScanned)
{
    awaitTask(service->initialize());
    // The time limit runs on these timers, apart from the fixture's clock.
    ManualTimerSource timers;
    Completer<QString> first;
    QObject listener;
    // The listener holds its own copy of the completer, and completing that copy must end the wait
    // on the future taken from the first.
    service->listen(&listener, [first](const ScanEvent &e) mutable { first.complete(e.code); });
    // The wait has to begin before the timers move, or its limit would be counted from the later
    // time.
    auto waiting = withTimeout(first.future(), 10000, timers);
    timers.advanceMs(10000);
    EXPECT_FALSE(awaitTask(std::move(waiting)));
    // A scan after the limit ends the abandoned wait, whose result is dropped.
    service->addScan({ QStringLiteral("late"), {} });
    test::processEvents();
}

} // namespace
} // namespace korvane
