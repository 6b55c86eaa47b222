/*
 * Checks how the bridge hands a raw job to the spooler and when it turns to the command-line
 * client instead. The dividing line is the start of the document: a failure before it goes through
 * the client, and a failure after it does not, as the job might print twice. A scripted spooler
 * records its calls and can refuse, throw, stall or hang at a chosen step, and a shell script
 * plays the client. Other tests cover printer aliases, the client's time limit and an event loop
 * that stays free during a write.
 */
#include "infrastructure/printing/direct/native_printer_bridge.h"

#include "platform/spooler/fake_print_spooler.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Step = FakePrintSpooler::Step;

// A stand-in for the spooler's command-line client: records its arguments and the job file's
// bytes, then exits with the given code (or hangs).
class FallbackScript
{
public:
    explicit FallbackScript(const char *body)
    {
        m_path = m_dir.filePath(QStringLiteral("lp"));
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        // The script writes its arguments one to a line, walks through them to find the last,
        // which is the job file, and copies that file. The given body comes after this, so a
        // client that fails or hangs has still left both records. The arguments are written before
        // the copy, so once the copy can be read they are complete.
        file.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + m_dir.filePath(QStringLiteral("args")).toUtf8()
                   + "'\nfor last; do :; done\ncp \"$last\" '" + m_dir.filePath(QStringLiteral("job")).toUtf8() + "'\n"
                   + body + "\n");
        // Closed before it is run: the text must be on disk, and Linux refuses to execute a file
        // that is open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_path; }
    // Empty if the script was not run, which is how the tests see that there was no fallback.
    QStringList arguments() const { return read(QStringLiteral("args")).split('\n', Qt::SkipEmptyParts); }
    QString job() const { return read(QStringLiteral("job")); }

private:
    QString read(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        // A file that does not exist yet reads as empty, so a test can poll for it.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// The default is not the first queue in the list, so a test can tell which of the two was picked.
FakePrintSpooler::Script queues(Step refuse = Step::none)
{
    FakePrintSpooler::Script script;
    script.printers = { QStringLiteral("Kasa"), QStringLiteral("Mutfak") };
    script.defaultPrinter = QStringLiteral("Mutfak");
    script.refuse = refuse;
    return script;
}

// The client's path is replaced so that no real printing client runs. The hanging client's test
// also passes its own clock.
NativePrinterBridge::Options fallbackTo(const QString &program, TimerSource *timers = nullptr)
{
    NativePrinterBridge::Options options;
    options.fallbackProgram = program;
    options.timers = timers;
    return options;
}

TEST(NativePrinterBridgeTest, DefaultPrinterAliasesAndTheFirstQueueStandIn)
{
    struct Case
    {
        const char *configured;
        std::optional<QString> defaultPrinter;
        const char *opened;
    };
    // Aliases match after trimming and without regard to case. They lead to the default printer,
    // or to the first queue when the default is absent or empty. Any other name is used as given,
    // without the spaces around it.
    const Case cases[] = {
        { "Default Printer", QStringLiteral("Mutfak"), "Mutfak" },
        { "  DEFAULT ", QStringLiteral("Mutfak"), "Mutfak" },
        { "", QStringLiteral("Mutfak"), "Mutfak" },
        { "Varsayılan Windows Yazıcısı", QStringLiteral("Mutfak"), "Mutfak" },
        { "varsayılan yazıcı", std::nullopt, "Kasa" },
        { "default", QStringLiteral(""), "Kasa" },
        // Standard lower-casing makes the capital I an i, so this is a queue name.
        { "VARSAYILAN YAZICI", QStringLiteral("Mutfak"), "VARSAYILAN YAZICI" },
        { " Kasa ", QStringLiteral("Mutfak"), "Kasa" },
    };
    for (const Case &c : cases) {
        FakePrintSpooler::Script script = queues();
        script.defaultPrinter = c.defaultPrinter;
        auto spooler = std::make_shared<FakePrintSpooler>(script);
        NativePrinterBridge bridge(spooler, fallbackTo(QStringLiteral("/nonexistent/lp")));
        awaitTask(bridge.printUsbRaw(QString::fromUtf8(c.configured), "x"));
        // The call list must not be empty, as its first entry is read next. That entry holds the
        // queue name the bridge settled on.
        ASSERT_FALSE(spooler->calls().isEmpty());
        EXPECT_EQ(spooler->calls().first().toStdString(), std::string("open ") + c.opened) << c.configured;
    }
}

TEST(NativePrinterBridgeTest, ShortWritesGoOnUntilTheWholeJobIsSpooled)
{
    FakePrintSpooler::Script script = queues();
    // Each write takes at most three bytes, so the eight-byte job goes out as 3 + 3 + 2. A bridge
    // that ignored the returned count would lose the rest.
    script.writeLimit = 3;
    auto spooler = std::make_shared<FakePrintSpooler>(script);
    NativePrinterBridge bridge(spooler);
    EXPECT_EQ(awaitTask(bridge.printRaw(QStringLiteral("Kasa"), "12345678")), RawPrintOutcome::accepted);
    EXPECT_EQ(spooler->calls(),
              QStringList({ "open Kasa", "startDoc RAW Korvane OS Raw Receipt", "startPage", "write 3",
                            "write 3", "write 2", "endPage", "endDoc", "close" }));
    ASSERT_EQ(spooler->documents().size(), 1);
    // The pieces must join without a gap or a repeat.
    EXPECT_EQ(spooler->documents().first().second, QByteArray("12345678"));
}

TEST(NativePrinterBridgeTest, FailureAfterTheJobStartedNeverFallsBack)
{
    struct Case
    {
        Step refuse;
        // -1 turns the stall off; 4 falls in the middle of the eight-byte job.
        qint64 stallAfter;
        RawPrintOutcome outcome;
    };
    const Case cases[] = {
        // The page never started: nothing is in the queue.
        { Step::startPage, -1, RawPrintOutcome::refused },
        // Part of the job is in the queue: sending it again could print it twice.
        { Step::none, 4, RawPrintOutcome::uncertain },
        { Step::write, -1, RawPrintOutcome::uncertain },
        { Step::endDoc, -1, RawPrintOutcome::uncertain },
    };
    for (const Case &c : cases) {
        FakePrintSpooler::Script script = queues(c.refuse);
        script.stallAfter = c.stallAfter;
        auto spooler = std::make_shared<FakePrintSpooler>(script);
        // This client would succeed if it were called, so a wrong fallback would show up both as
        // an accepted job and as recorded arguments.
        FallbackScript lp("exit 0");
        NativePrinterBridge bridge(spooler, fallbackTo(lp.path()));
        EXPECT_EQ(awaitTask(bridge.printRaw(QStringLiteral("Kasa"), "12345678")), c.outcome);
        EXPECT_TRUE(lp.arguments().isEmpty()) << "fell back after the job had started";
        const QStringList calls = spooler->calls();
        ASSERT_GE(calls.size(), 2);
        // The queue handle is released last, whichever step failed.
        EXPECT_EQ(calls.last().toStdString(), "close");
        EXPECT_TRUE(calls.contains(QStringLiteral("endDoc"))) << "the document is always ended";
    }
}

TEST(NativePrinterBridgeTest, QueueThatCannotBeOpenedGoesThroughTheCommandLineClient)
{
    // Both steps come before any job exists in the queue, so sending the bytes another way cannot
    // duplicate them.
    for (const Step refuse : { Step::open, Step::startDoc }) {
        auto spooler = std::make_shared<FakePrintSpooler>(queues(refuse));
        FallbackScript lp("exit 0");
        NativePrinterBridge bridge(spooler, fallbackTo(lp.path()));
        // The name starts with a dash and holds spaces and a semicolon. It must arrive as one
        // trimmed argument after -d; if it were split, or read by a shell, the count of five would
        // not hold.
        EXPECT_TRUE(awaitTask(bridge.printUsbRaw(QStringLiteral(" -x Kasa; rm -rf / "), "RAW\x01")));
        const QStringList arguments = lp.arguments();
        ASSERT_EQ(arguments.size(), 5);
        EXPECT_EQ(arguments.mid(0, 4), QStringList({ "-d", "-x Kasa; rm -rf /", "-o", "raw" }));
        EXPECT_TRUE(arguments[4].contains(QStringLiteral("print_raw_")));
        // Reads the script's copy, since the bridge has removed the original by now.
        EXPECT_EQ(lp.job(), QStringLiteral("RAW\x01"));
        EXPECT_FALSE(QFile::exists(arguments[4])) << "the job file is removed after the client exits";
    }
    // A client that exits with 1 and one that cannot be started both end as a failed print, not as
    // an exception.
    FallbackScript refusing("exit 1");
    NativePrinterBridge refused(std::make_shared<FakePrintSpooler>(queues(Step::open)), fallbackTo(refusing.path()));
    EXPECT_EQ(awaitTask(refused.printRaw(QStringLiteral("Kasa"), "x")), RawPrintOutcome::refused);
    NativePrinterBridge missing(std::make_shared<FakePrintSpooler>(queues(Step::open)),
                                fallbackTo(QStringLiteral("/nonexistent/lp")));
    EXPECT_FALSE(awaitTask(missing.printUsbRaw(QStringLiteral("Kasa"), "x")));
}

TEST(NativePrinterBridgeTest, FailingSpoolerCallFallsBackOnlyBeforeTheJobStarted)
{
    struct Case
    {
        Step throwAt;
        RawPrintOutcome outcome;
        bool fellBack;
    };
    // An exception counts like a refusal at the same step. At open or startDoc the client takes
    // over and the job is accepted; at write, bytes may be in the queue, so the result is
    // uncertain and the client stays unused.
    const Case cases[] = {
        { Step::open, RawPrintOutcome::accepted, true },
        { Step::startDoc, RawPrintOutcome::accepted, true },
        { Step::write, RawPrintOutcome::uncertain, false },
    };
    for (const Case &c : cases) {
        FakePrintSpooler::Script script = queues();
        script.throwAt = c.throwAt;
        auto spooler = std::make_shared<FakePrintSpooler>(script);
        FallbackScript lp("exit 0");
        NativePrinterBridge bridge(spooler, fallbackTo(lp.path()));
        EXPECT_EQ(awaitTask(bridge.printRaw(QStringLiteral("Kasa"), "x")), c.outcome);
        EXPECT_EQ(!lp.arguments().isEmpty(), c.fellBack);
        // Even after an exception the document is ended and then the queue closed, in that order.
        if (c.throwAt == Step::write) {
            EXPECT_EQ(spooler->calls().mid(spooler->calls().size() - 2), QStringList({ "endDoc", "close" }));
        }
    }
}

TEST(NativePrinterBridgeTest, HangingClientIsKilledAtItsLimitAndItsFileRemovedAfterwards)
{
    ManualTimerSource timers;
    // With exec, sleep takes the shell's place, so the kill hits the sleeping process itself and
    // leaves no child behind.
    FallbackScript lp("exec sleep 60");
    NativePrinterBridge bridge(std::make_shared<FakePrintSpooler>(queues(Step::open)), fallbackTo(lp.path(), &timers));
    // Stays empty until the print has ended, which tells "still running" from "failed".
    std::optional<bool> printed;
    [](NativePrinterBridge &b, std::optional<bool> &into) -> QCoro::Task<> {
        auto printing = b.printUsbRaw(QStringLiteral("Kasa"), "x");
        into = co_await std::move(printing);
    }(bridge, printed);
    // Wait for the client to have started (it wrote its arguments) before the limit passes.
    waitForState([&] { return !lp.job().isEmpty(); });
    ASSERT_FALSE(lp.job().isEmpty());
    const QString file = lp.arguments().last();
    EXPECT_TRUE(QFile::exists(file)) << "not deleted while the client may still read it";
    // One millisecond short of 10,000 the client must still be running; the next step reaches the
    // limit.
    timers.advanceMs(9999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(printed.has_value());
    timers.advanceMs(1);
    // The clock is simulated but the process is real, so its end has to be waited for.
    waitForState([&] { return printed.has_value(); });
    ASSERT_TRUE(printed.has_value());
    EXPECT_FALSE(*printed);
    // The file goes once the client is dead, so it is not pulled away from a running reader.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(NativePrinterBridgeTest, SpoolerCallsDoNotBlockTheEventLoop)
{
    FakePrintSpooler::Script script = queues();
    // The write blocks until release() is called, as a spooler that does not answer would.
    script.hangOnWrite = true;
    auto spooler = std::make_shared<FakePrintSpooler>(script);
    // A failed check must not leave the worker blocked, or the program would never exit.
    const std::shared_ptr<void> releaseOnExit(nullptr, [spooler](void *) { spooler->release(); });
    NativePrinterBridge bridge(spooler);
    std::optional<RawPrintOutcome> outcome;
    [](NativePrinterBridge &b, std::optional<RawPrintOutcome> &into) -> QCoro::Task<> {
        auto printing = b.printRaw(QStringLiteral("Kasa"), "x");
        into = co_await std::move(printing);
    }(bridge, outcome);
    // The event loop is free while the write hangs on its worker.
    waitForState([&] { return spooler->isHanging(); });
    // Getting here while the write hangs already shows that the call did not run on this thread;
    // the empty outcome shows that the print is still open.
    EXPECT_FALSE(outcome.has_value());
    spooler->release();
    waitForState([&] { return outcome.has_value(); });
    // A write that was merely slow ends as a normal success.
    EXPECT_EQ(outcome, RawPrintOutcome::accepted);
}

// The Bluetooth and built-in calls answer with false or an empty list instead of throwing, so
// callers need no separate check for the platform. The queue list and the default still come from
// the spooler.
TEST(NativePrinterBridgeTest, DesktopHasNoBluetoothOrBuiltInPrinters)
{
    NativePrinterBridge bridge(std::make_shared<FakePrintSpooler>(queues()));
    EXPECT_FALSE(awaitTask(bridge.hasSunmiPrinter()));
    EXPECT_TRUE(awaitTask(bridge.scanBluetoothDevices()).isEmpty());
    EXPECT_FALSE(awaitTask(bridge.connectBluetoothDevice(QStringLiteral("00:11"))));
    EXPECT_FALSE(awaitTask(bridge.printBluetoothRaw("x")));
    EXPECT_FALSE(awaitTask(bridge.printSunmiRaw("x")));
    EXPECT_EQ(bridge.getWindowsPrinters(), QStringList({ "Kasa", "Mutfak" }));
    EXPECT_EQ(bridge.getDefaultWindowsPrinter(), QStringLiteral("Mutfak"));
}

} // namespace
} // namespace korvane::test
