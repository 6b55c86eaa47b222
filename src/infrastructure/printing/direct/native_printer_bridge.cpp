/*
 * Sends RAW bytes to a print queue and reports how far the job got. printRaw runs printDirect on a
 * worker thread, which finds the queue, spools the document and grades the result. Only a job that
 * never started goes on to printThroughFallback, where a temporary file is handed to a
 * command-line client under a time limit; in the other cases a second try could print twice or has
 * no printer to go to. The spooler is shared with the worker, while the fallback works on the
 * bridge's own options.
 */
#include "infrastructure/printing/direct/native_printer_bridge.h"

#include "platform/async/async.h"
#include "platform/logging/log_categories.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace korvane {

NativePrinterBridge::NativePrinterBridge(std::shared_ptr<PrintSpooler> spooler)
    : NativePrinterBridge(std::move(spooler), Options())
{ }

NativePrinterBridge::NativePrinterBridge(std::shared_ptr<PrintSpooler> spooler, Options options)
    : m_spooler(std::move(spooler))
    , m_options(std::move(options))
{ }

std::shared_ptr<NativePrinterBridge> NativePrinterBridge::defaultInstance()
{
    // Built on the first call and shared by later ones; the language makes that first
    // initialisation thread-safe.
    static const auto instance = std::make_shared<NativePrinterBridge>(makeSystemPrintSpooler());
    return instance;
}

QString NativePrinterBridge::resolvePrinterName(const QString &printerName)
{
    return resolveQueue(*m_spooler, printerName);
}

bool NativePrinterBridge::namesDefaultPrinter(const QString &printerName)
{
    const QString name = printerName.trimmed();
    // Standard lower-casing: a capital I becomes i, so "VARSAYILAN YAZICI" is not an alias.
    static const QStringList aliases { QStringLiteral("varsayılan windows yazıcısı"),
                                       QStringLiteral("varsayılan yazıcı"),
                                       QStringLiteral("default"),
                                       QStringLiteral("default printer") };
    return name.isEmpty() || aliases.contains(name.toLower());
}

QString NativePrinterBridge::resolveQueue(PrintSpooler &spooler, const QString &printerName)
{
    // When an alias finds no queue at all, the trimmed name itself comes back, so callers here
    // cannot tell that case apart; printDirect uses foundQueue because it must.
    return foundQueue(spooler, printerName).value_or(printerName.trimmed());
}

std::optional<QString> NativePrinterBridge::foundQueue(PrintSpooler &spooler,
                                                       const QString &printerName)
{
    const QString name = printerName.trimmed();
    // A name that is no alias is not checked against the spooler; a queue that does not exist
    // shows up only when it is opened.
    if (!namesDefaultPrinter(name))
        return name;
    if (const auto fallback = spooler.defaultPrinter(); fallback && !fallback->isEmpty())
        return *fallback;
    const QStringList queues = spooler.printers();
    if (queues.isEmpty())
        return std::nullopt;
    return queues.first();
}

std::optional<QString> NativePrinterBridge::getDefaultWindowsPrinter()
{
    auto name = m_spooler->defaultPrinter();
    // An empty name is turned into no name, so callers have one case to test.
    if (name && name->isEmpty())
        name.reset();
    return name;
}

QStringList NativePrinterBridge::getWindowsPrinters()
{
    return m_spooler->printers();
}

NativePrinterBridge::DirectResult
NativePrinterBridge::printDirect(PrintSpooler &spooler, QString printerName, QByteArray bytes)
{
    // Both live outside the try block because the cleanup after an exception needs to know how far
    // the job came.
    PrintSpooler::Handle handle = 0;
    bool started = false;
    try {
        const std::optional<QString> queue = foundQueue(spooler, printerName);
        // Kept apart from notStarted so that printRaw does not try the fallback when there is no
        // printer to print on.
        if (!queue)
            return DirectResult::noPrinter;
        handle = spooler.openPrinter(*queue);
        if (!handle)
            return DirectResult::notStarted;
        if (spooler.startDocPrinter(
                    handle, QStringLiteral("Korvane OS Raw Receipt"), QStringLiteral("RAW"))
            == 0) {
            // No document was started, so the queue is closed without ending one.
            spooler.closePrinter(handle);
            return DirectResult::notStarted;
        }
        // From here on an exception yields uncertain instead of notStarted, which keeps printRaw
        // away from the fallback.
        started = true;
        // Stays refused when the page cannot be started, as no byte has been handed over by then.
        DirectResult result = DirectResult::refused;
        qint64 written = 0;
        if (spooler.startPagePrinter(handle)) {
            // A short write is not success: go on until every byte is taken or the spooler stops.
            while (written < bytes.size()) {
                // For 1000 bytes, takes of 600 and 400 end as accepted, while 600 and then 0 end
                // as uncertain. An empty job skips the loop and counts as complete.
                const qint64 taken = spooler.writePrinter(
                        handle, bytes.constData() + written, bytes.size() - written);
                if (taken <= 0)
                    break;
                written += taken;
            }
            spooler.endPagePrinter(handle);
            result = written == bytes.size() ? DirectResult::accepted : DirectResult::uncertain;
        }
        // Even with every byte taken, a document the spooler fails to end is not confirmed, so
        // accepted drops to uncertain.
        const bool ended = spooler.endDocPrinter(handle);
        if ((result == DirectResult::accepted && !ended)
            || (result == DirectResult::refused && written > 0))
            result = DirectResult::uncertain;
        spooler.closePrinter(handle);
        return result;
    } catch (const std::exception &error) {
        qCWarning(lcPrint).noquote() << "WinSpool FFI crashed:" << error.what();
    } catch (...) {
        qCWarning(lcPrint).noquote() << "WinSpool FFI crashed.";
    }
    // A started document is still ended and the queue closed; once it started, nobody knows
    // what of it was spooled, so it is not sent again another way.
    try {
        if (started)
            spooler.endDocPrinter(handle);
        if (handle)
            spooler.closePrinter(handle);
    } catch (...) {
        qCWarning(lcPrint).noquote() << "WinSpool queue of" << printerName
                                     << "not closed after the failure:" << currentErrorText();
    }
    return started ? DirectResult::uncertain : DirectResult::notStarted;
}

QCoro::Task<RawPrintOutcome> NativePrinterBridge::printRaw(QString printerName, QByteArray bytes)
{
    // The worker gets its own reference to the spooler and copies of the arguments, so the
    // blocking calls do not depend on the bridge's lifetime.
    std::shared_ptr<PrintSpooler> spooler = m_spooler;
    // Tasks are named, never temporaries inside a co_await: g++ 12 destroys those twice.
    auto work = runInWorker(
            [spooler, printerName, bytes] { return printDirect(*spooler, printerName, bytes); });
    const DirectResult direct = co_await std::move(work);
    switch (direct) {
    case DirectResult::accepted:
        co_return RawPrintOutcome::accepted;
    case DirectResult::refused:
        co_return RawPrintOutcome::refused;
    case DirectResult::uncertain:
        co_return RawPrintOutcome::uncertain;
    case DirectResult::noPrinter:
        co_return RawPrintOutcome::noPrinter;
    case DirectResult::notStarted:
        break;
    }
    // Only a job the spooler never started may go the other way: nothing of it was spooled.
    qCInfo(lcPrint).noquote() << "WinSpool FFI returned false. Trying PowerShell fallback...";
    // This coroutine reads m_options, so the bridge has to stay alive until the fallback is done.
    auto fallback = printThroughFallback(printerName.trimmed(), bytes);
    const bool printed = co_await std::move(fallback);
    co_return printed ? RawPrintOutcome::accepted : RawPrintOutcome::refused;
}

QCoro::Task<bool> NativePrinterBridge::printUsbRaw(QString printerName, QByteArray bytes)
{
    // Folds refused, uncertain and noPrinter into false, so false does not prove that nothing was
    // printed; a caller that wants to send again needs printRaw.
    auto print = printRaw(std::move(printerName), std::move(bytes));
    co_return co_await std::move(print) == RawPrintOutcome::accepted;
}

QCoro::Task<bool> NativePrinterBridge::printThroughFallback(QString printerName, QByteArray bytes)
{
    // An unpredictable name that only this user can read: the job may hold customer data.
    auto file = std::make_shared<QTemporaryFile>(
            QDir::temp().filePath(QStringLiteral("print_raw_XXXXXX.bin")));
    // The client reads the file by its path, so its removal is done by hand: in the failure branch
    // below, or once the process has ended.
    file->setAutoRemove(false);
    // The flush brings a full disk to light here, rather than as a cut-off print job.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        qCWarning(lcPrint).noquote()
                << "PowerShell fallback printing failed:" << file->errorString();
        file->remove();
        co_return false;
    }
    file->close();
    const QString path = file->fileName();

    // Deleted on a later turn: the last reference may go while the process emits its signal.
    const std::shared_ptr<QProcess> process(new QProcess, [](QProcess *p) { p->deleteLater(); });
    // Completed by whichever handler below learns the end of the process; both are connected
    // before the start so that no signal is missed.
    Completer<bool> finished;
    QObject::connect(process.get(),
                     &QProcess::finished,
                     process.get(),
                     [finished](int exitCode, QProcess::ExitStatus status) mutable {
                         finished.complete(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process.get(),
                     &QProcess::errorOccurred,
                     process.get(),
                     [finished](QProcess::ProcessError error) mutable {
                         // Qt sends no finished signal for a program that could not start, so
                         // without this the co_await would wait forever. Other errors are left
                         // out: a crash is followed by finished, which completes the answer.
                         if (error == QProcess::FailedToStart)
                             finished.complete(false);
                     });
    // Data reaches the client as arguments, never through a shell.
    process->start(m_options.fallbackProgram,
                   { QStringLiteral("-d"),
                     printerName,
                     QStringLiteral("-o"),
                     QStringLiteral("raw"),
                     path });
    TimerSource &timers = m_options.timers ? *m_options.timers : TimerSource::system();
    auto timedOut = std::make_shared<bool>(false);
    // Killing the process makes it emit finished with a crash exit, and that is what wakes the
    // co_await below; the flag lets the log tell a time-out from an ordinary failure. The lambda
    // holds its own references to both.
    auto limit = timers.startSingleShot(m_options.fallbackTimeoutMs, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    const bool ok = co_await finished.future();
    // The limit is dropped before the flag is read, as the process needs no more watching.
    limit.reset();
    if (*timedOut)
        qCWarning(lcPrint).noquote()
                << "PowerShell fallback printing failed: PowerShell yazdırma zaman aşımına uğradı";
    else if (process->error() == QProcess::FailedToStart)
        qCWarning(lcPrint).noquote()
                << "PowerShell fallback printing failed:" << process->errorString();
    // The process is gone now, so the file is no longer read.
    QFile::remove(path);
    // The flag is checked as well, because the process may exit with 0 just as the limit runs out;
    // that still counts as a failure.
    co_return ok && !*timedOut;
}

QCoro::Task<bool> NativePrinterBridge::hasSunmiPrinter()
{
    co_return false;
}

QCoro::Task<QList<QMap<QString, QString>>> NativePrinterBridge::scanBluetoothDevices()
{
    co_return {};
}

QCoro::Task<bool> NativePrinterBridge::connectBluetoothDevice(QString)
{
    co_return false;
}

// The bytes are dropped unread, and false tells the caller that nothing was printed.
QCoro::Task<bool> NativePrinterBridge::printBluetoothRaw(QByteArray)
{
    co_return false;
}

QCoro::Task<bool> NativePrinterBridge::printSunmiRaw(QByteArray)
{
    co_return false;
}

} // namespace korvane
