#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <thread>

struct sp_port;

namespace korvane {

// A failure of the serial-port library; the message is the library's own last error text,
// empty when it gave none.
class SerialPortError : public AppError
{
public:
    using AppError::AppError;
};

enum class SerialParity { none, odd, even };

// Line settings; flow control is always off.
struct SerialPortSettings
{
    int baudRate = 9600;
    int dataBits = 8;
    int stopBits = 1;
    SerialParity parity = SerialParity::none;
};

// One port of the serial-port library. Closed and released when dropped. Reads block, so they
// run on SerialPortReader's thread, never on the event loop.
class SerialPort
{
public:
    // Throws SerialPortError when the library does not know the port.
    explicit SerialPort(const QString &name);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    const QString &name() const { return m_name; }
    bool isOpen() const { return m_open; }

    // Each throws SerialPortError with the library's message.
    void openReadOnly();
    void openReadWrite();
    void configure(const SerialPortSettings &settings);
    // Whatever bytes arrive within `timeoutMs` (empty when none did).
    QByteArray readNext(int timeoutMs);
    // Hands the bytes to the driver without waiting; the count it took.
    qsizetype writeNonBlocking(const QByteArray &bytes);
    void close();

private:
    QString m_name;
    sp_port *m_port = nullptr;
    bool m_open = false;
};

// Reads a port on a thread of its own and hands each chunk to the event loop, in order. The
// reader stops at the first read error, which it reports once.
class SerialPortReader : public QObject
{
    Q_OBJECT
public:
    SerialPortReader(std::shared_ptr<SerialPort> port,
                     int readTimeoutMs,
                     QObject *parent = nullptr);
    // Waits for the thread when close() was not awaited.
    ~SerialPortReader() override;

    // Stops reading; finishes once the thread has left the port (within one read time-out).
    QCoro::Task<> close();

Q_SIGNALS:
    void chunkReceived(const QByteArray &chunk);
    void readFailed(const QString &message);

private:
    void run();
    void join();

    std::shared_ptr<SerialPort> m_port;
    int m_readTimeoutMs;
    std::shared_ptr<std::atomic_bool> m_stop;
    std::thread m_thread;
};

// Names of the serial ports present. Injectable: the library lists only ports the system
// enumerates, never pseudo-terminals.
class SerialPortLister
{
public:
    virtual ~SerialPortLister() = default;
    virtual QStringList listPorts() const = 0;

    static const SerialPortLister &system();
};

} // namespace korvane
