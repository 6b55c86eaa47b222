#include "platform/serial/serial_port.h"

#include "platform/async/async.h"

#include <QScopeGuard>

#include <libserialport.h>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace korvane {

namespace {

QString serialLastError()
{
    char *message = sp_last_error_message();
    QString text = message ? QString::fromLocal8Bit(message) : QString();
    sp_free_error_message(message);
    return text;
}

QString serialErrorText(sp_return result)
{
    switch (result) {
    case SP_ERR_FAIL:
        return serialLastError();
    case SP_ERR_ARG:
        return QStringLiteral("Invalid argument");
    case SP_ERR_MEM:
        return QStringLiteral("Out of memory");
    case SP_ERR_SUPP:
        return QStringLiteral("Not supported");
    case SP_OK:
        break;
    }
    return {};
}

void serialCheck(sp_return result)
{
    if (result < SP_OK)
        throw SerialPortError(serialErrorText(result));
}

sp_parity serialParity(SerialParity parity)
{
    switch (parity) {
    case SerialParity::odd:
        return SP_PARITY_ODD;
    case SerialParity::even:
        return SP_PARITY_EVEN;
    case SerialParity::none:
        break;
    }
    return SP_PARITY_NONE;
}

class LibSerialPortLister final : public SerialPortLister
{
public:
    QStringList listPorts() const override
    {
        QStringList names;
        sp_port **ports = nullptr;
        if (sp_list_ports(&ports) != SP_OK)
            return names;
        for (int i = 0; ports[i]; ++i)
            names.append(QString::fromLocal8Bit(sp_get_port_name(ports[i])));
        sp_free_port_list(ports);
        return names;
    }
};

} // namespace

SerialPort::SerialPort(const QString &name)
    : m_name(name)
{
    const sp_return result = sp_get_port_by_name(name.toLocal8Bit().constData(), &m_port);
    if (result != SP_OK) {
        m_port = nullptr;
        throw SerialPortError(serialErrorText(result));
    }
}

SerialPort::~SerialPort()
{
    close();
    if (m_port)
        sp_free_port(m_port);
}

void SerialPort::openReadOnly()
{
    serialCheck(sp_open(m_port, SP_MODE_READ));
    m_open = true;
}

void SerialPort::openReadWrite()
{
    serialCheck(sp_open(m_port, SP_MODE_READ_WRITE));
    m_open = true;
}

qsizetype SerialPort::writeNonBlocking(const QByteArray &bytes)
{
    const int count = sp_nonblocking_write(m_port, bytes.constData(), bytes.size());
    if (count < 0)
        throw SerialPortError(serialErrorText(static_cast<sp_return>(count)));
    return count;
}

void SerialPort::configure(const SerialPortSettings &settings)
{
    sp_port_config *config = nullptr;
    serialCheck(sp_new_config(&config));
    const auto release = qScopeGuard([config] { sp_free_config(config); });
    serialCheck(sp_set_config_baudrate(config, settings.baudRate));
    serialCheck(sp_set_config_bits(config, settings.dataBits));
    serialCheck(sp_set_config_stopbits(config, settings.stopBits));
    serialCheck(sp_set_config_parity(config, serialParity(settings.parity)));
    serialCheck(sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE));
    serialCheck(sp_set_config(m_port, config));
}

QByteArray SerialPort::readNext(int timeoutMs)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const int count = sp_blocking_read_next(m_port, buffer.data(), buffer.size(), timeoutMs);
    if (count < 0)
        throw SerialPortError(serialErrorText(static_cast<sp_return>(count)));
#ifdef Q_OS_UNIX
    // After a hang-up (the device unplugged, the other end of a pty gone) every read answers at
    // once with nothing, so the reader would spin; a hang-up ends reading like an error.
    int fd = -1;
    if (count == 0 && sp_get_port_handle(m_port, &fd) == SP_OK) {
        pollfd probe { fd, POLLIN, 0 };
        if (::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)))
            throw SerialPortError(QStringLiteral("Port bağlantısı kesildi"));
    }
#endif
    buffer.truncate(count);
    return buffer;
}

void SerialPort::close()
{
    if (!m_open)
        return;
    m_open = false;
    serialCheck(sp_close(m_port));
}

SerialPortReader::SerialPortReader(std::shared_ptr<SerialPort> port,
                                   int readTimeoutMs,
                                   QObject *parent)
    : QObject(parent)
    , m_port(std::move(port))
    , m_readTimeoutMs(readTimeoutMs)
    , m_stop(std::make_shared<std::atomic_bool>(false))
{
    m_thread = std::thread([this] { run(); });
}

SerialPortReader::~SerialPortReader()
{
    join();
}

void SerialPortReader::run()
{
    while (!m_stop->load()) {
        try {
            QByteArray chunk = m_port->readNext(m_readTimeoutMs);
            if (!chunk.isEmpty() && !m_stop->load()) {
                QMetaObject::invokeMethod(
                        this, [this, chunk] { Q_EMIT chunkReceived(chunk); }, Qt::QueuedConnection);
            }
        } catch (const SerialPortError &error) {
            const QString message = error.message();
            QMetaObject::invokeMethod(
                    this, [this, message] { Q_EMIT readFailed(message); }, Qt::QueuedConnection);
            return;
        }
    }
}

void SerialPortReader::join()
{
    m_stop->store(true);
    if (m_thread.joinable())
        m_thread.join();
}

QCoro::Task<> SerialPortReader::close()
{
    m_stop->store(true);
    if (!m_thread.joinable())
        co_return;
    // The thread lives in this frame; the worker only borrows it. (A capture that owns it would
    // be a temporary of the co_await, which g++ 12 may destroy twice.)
    auto thread = std::make_unique<std::thread>(std::move(m_thread));
    std::thread *joining = thread.get();
    auto joined = runInWorker([joining] { joining->join(); });
    co_await std::move(joined);
}

const SerialPortLister &SerialPortLister::system()
{
    static const LibSerialPortLister lister;
    return lister;
}

} // namespace korvane
