#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// The built stand-in raw printer, started for a test with its own job folder and an ephemeral
// port on 127.0.0.1. The constructor waits for the "listening" line; the destructor stops it.
class PrinterSinkProcess
{
public:
    // `arguments` pick the fault mode: {"--mode", "close-after", "--bytes", "100"} and the like.
    explicit PrinterSinkProcess(QStringList arguments = {});
    ~PrinterSinkProcess();
    PrinterSinkProcess(const PrinterSinkProcess &) = delete;
    PrinterSinkProcess &operator=(const PrinterSinkProcess &) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    QString jobFolder() const { return m_jobs.path(); }

    // The next line the sink prints ("stored job-0001.bin 42", "stalled job-0001"); empty when
    // none comes within the limit.
    QString readLine(int timeoutMs = 10000);
    // Waits for the next stored connection and answers its bytes; empty on time-out.
    QByteArray nextJob(int timeoutMs = 10000);

    // Runs the decoder: writes the picture and answers the transcript ("" on failure).
    static QString decode(const QString &input, const QString &picture, int widthDots = 576);
    // Runs the TSPL decoder: writes <prefix>-1.png … one picture per label and answers the
    // transcript ("" on failure).
    static QString decodeTspl(const QString &input, const QString &prefix, int dpi = 203);
    static QString programPath();

private:
    QTemporaryDir m_jobs;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace korvane::test
