#pragma once

// A spooler that does what a test scripts: which queues exist, which call refuses, how many bytes
// a write takes, and a write that hangs until released. It records every call.

#include "platform/spooler/print_spooler.h"

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

namespace korvane {

class FakePrintSpooler final : public PrintSpooler
{
public:
    enum class Step { none, open, startDoc, startPage, write, endDoc };

    struct Script
    {
        QStringList printers;
        std::optional<QString> defaultPrinter;
        Step refuse = Step::none;
        // This call throws, as a spooler library that fails inside a call would.
        Step throwAt = Step::none;
        // At most this many bytes per write call (0: all of them).
        qint64 writeLimit = 0;
        // Writes answer 0 once this many bytes were taken in a job (-1: never).
        qint64 stallAfter = -1;
        // The first write waits until release() is called.
        bool hangOnWrite = false;
    };

    FakePrintSpooler();
    explicit FakePrintSpooler(Script script);

    void setScript(Script script);
    // Lets a hanging write go on.
    void release();

    // "open Q", "startDoc RAW Korvane OS Raw Receipt", "write 12", "endDoc", "close" …
    QStringList calls() const;
    // The finished documents, by queue: what a printer would have received.
    QList<QPair<QString, QByteArray>> documents() const;
    // True while some call waits in a hanging write.
    bool isHanging() const;

    Handle openPrinter(const QString &name) override;
    void closePrinter(Handle handle) override;
    quint32 startDocPrinter(Handle handle, const QString &documentName, const QString &dataType) override;
    bool endDocPrinter(Handle handle) override;
    bool startPagePrinter(Handle handle) override;
    bool endPagePrinter(Handle handle) override;
    qint64 writePrinter(Handle handle, const char *data, qint64 size) override;
    std::optional<QString> defaultPrinter() override;
    QStringList printers() override;

private:
    void record(const QString &call);
    void throwIfScripted(Step step) const;

    mutable QMutex m_mutex;
    QWaitCondition m_released;
    Script m_script;
    bool m_releasedFlag = false;
    bool m_hanging = false;
    QStringList m_calls;
    QList<QPair<QString, QByteArray>> m_documents;
    QString m_openQueue;
    QByteArray m_current;
    Handle m_nextHandle = 1;
};

} // namespace korvane
