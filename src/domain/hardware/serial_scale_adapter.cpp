/*
 * Passes the bytes of a serial scale to the delivery methods inherited from IScaleAdapter.
 * connect() opens and configures a port, keeps it in m_port and starts a reader, whose chunks go
 * to deliverChunk() and whose errors go to deliverFailure(). disconnect() takes both objects out
 * of the members and then stops the reader before it closes the port. An open m_port is what
 * counts as connected, so connecting twice has no further effect.
 */
#include "domain/hardware/serial_scale_adapter.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/serial/serial_port.h"

#include <QLoggingCategory>
#include <QPointer>

namespace korvane {

namespace {

Q_LOGGING_CATEGORY(lcSerialScale, "korvane.hardware.scale")

SerialParity serialScaleParity(const QString &parity)
{
    if (parity == u"odd")
        return SerialParity::odd;
    if (parity == u"even")
        return SerialParity::even;
    // Texts other than exactly "odd" or "even" mean no parity instead of an error; "Odd" ends up
    // here as well.
    return SerialParity::none;
}

} // namespace

SerialScaleAdapter::SerialScaleAdapter(QString serialPort,
                                       int baudRate,
                                       int dataBits,
                                       int stopBits,
                                       QString parity,
                                       QString defaultUnit,
                                       QObject *parent)
    : IScaleAdapter(parent)
    , m_serialPort(std::move(serialPort))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(std::move(parity))
    , m_defaultUnit(std::move(defaultUnit))
{ }

SerialScaleAdapter::~SerialScaleAdapter()
{
    // The reader joins its thread before the port goes.
    m_reader.reset();
}

QString SerialScaleAdapter::deviceId() const
{
    return QStringLiteral("serial-scale-") + m_serialPort;
}

bool SerialScaleAdapter::isConnected() const
{
    return m_port && m_port->isOpen();
}

QCoro::Task<> SerialScaleAdapter::connect()
{
    if (isConnected())
        co_return;
    // A port the library does not know fails as the library says.
    auto port = std::make_shared<SerialPort>(m_serialPort);
    // The inner try only fills in an empty message. Its SerialPortError is an AppError, so the
    // outer handler catches it together with configure() errors and gives both the same code.
    try {
        try {
            port->openReadOnly();
        } catch (const SerialPortError &error) {
            throw SerialPortError(error.message().isEmpty() ? QStringLiteral("Port açılamadı")
                                                            : error.message());
        }
        port->configure({ m_baudRate, m_dataBits, m_stopBits, serialScaleParity(m_parity) });
    } catch (const AppError &error) {
        port.reset(); // closes and releases the handle
        throw HardwareFailure(QStringLiteral("SCALE_SERIAL_CONNECT_FAILED"),
                              m_serialPort + QStringLiteral(" seri terazisine bağlanılamadı: ")
                                      + error.message());
    }
    // Stored only after the port is open and configured, so a failed attempt leaves the members as
    // they were.
    m_port = port;
    // Done before the reader exists, so no chunk of the new connection can arrive ahead of the
    // restart.
    restartFraming();
    m_reader = std::make_unique<SerialPortReader>(port, readTimeoutMs);
    // Written with QObject:: because the class's own connect() hides the inherited one. With the
    // adapter as context object, Qt drops the connection when the adapter is destroyed.
    QObject::connect(m_reader.get(),
                     &SerialPortReader::chunkReceived,
                     this,
                     [this](const QByteArray &chunk) { deliverChunk(chunk); });
    QObject::connect(
            m_reader.get(), &SerialPortReader::readFailed, this, [this](const QString &message) {
                deliverFailure(std::make_exception_ptr(
                        HardwareFailure(QStringLiteral("SCALE_SERIAL_READ_FAILED"),
                                        QStringLiteral("Seri terazi okunamadı: ") + message)));
            });
    co_return;
}

QCoro::Task<> SerialScaleAdapter::disconnect()
{
    QPointer<SerialScaleAdapter> self(this);
    // Emptying the members before the first suspension makes isConnected() false at once and
    // leaves a second disconnect() nothing to do. After the co_await only locals are used, so the
    // adapter may be gone by then.
    std::unique_ptr<SerialPortReader> reader = std::move(m_reader);
    std::shared_ptr<SerialPort> port = std::move(m_port);
    if (reader) {
        // Cut before closing, so that signals the reader emits while it stops do not reach the
        // adapter.
        reader->disconnect(this);
        try {
            co_await reader->close();
        } catch (const std::exception &error) {
            // Logged and not rethrown, because the port below must still be closed.
            qCWarning(lcSerialScale) << "[ScaleService] Reader close error: " << error.what();
        }
        reader.reset();
    }
    if (port) {
        try {
            port->close();
        } catch (const std::exception &error) {
            qCWarning(lcSerialScale) << "[ScaleService] Port close error: " << error.what();
        }
        port.reset();
    }
    Q_UNUSED(self);
}

} // namespace korvane
