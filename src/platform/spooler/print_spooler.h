#pragma once

// The operating system's print spooler, reduced to the calls a RAW job needs: open a queue, start
// a document, write its bytes, end it. CUPS answers them on Linux, winspool on Windows. Calls
// block, so callers make them on a worker thread; an implementation is safe to use from any
// thread, one job per handle.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace korvane {

class PrintSpooler
{
public:
    using Handle = quintptr;

    virtual ~PrintSpooler() = default;

    // 0 when the queue does not exist or the spooler cannot be reached.
    virtual Handle openPrinter(const QString &name) = 0;
    virtual void closePrinter(Handle handle) = 0;
    // Starts a document of `dataType` ("RAW") and answers its job id, 0 when refused.
    virtual quint32 startDocPrinter(Handle handle, const QString &documentName, const QString &dataType) = 0;
    // False when the spooler did not take the finished document.
    virtual bool endDocPrinter(Handle handle) = 0;
    virtual bool startPagePrinter(Handle handle) = 0;
    virtual bool endPagePrinter(Handle handle) = 0;
    // Bytes taken, which may be fewer than offered; -1 on failure.
    virtual qint64 writePrinter(Handle handle, const char *data, qint64 size) = 0;

    virtual std::optional<QString> defaultPrinter() = 0;
    virtual QStringList printers() = 0;
};

// The spooler of this system (CUPS, reached as CUPS_SERVER and the client configuration say).
std::shared_ptr<PrintSpooler> makeSystemPrintSpooler();

} // namespace korvane
