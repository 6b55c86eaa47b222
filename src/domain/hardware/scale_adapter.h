#pragma once

#include "domain/hardware/scale_line_framer.h"
#include "domain/hardware/scale_reading.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace korvane {

// A connection to one scale. Its signals are its streams: every received line, before parsing,
// comes as rawFrameReceived; every line that carried a weight as readingReceived; a failure of
// the byte stream as readingFailed (a HardwareFailure). A line nobody listens to is lost.
class IScaleAdapter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the connection and starts reading; does nothing when already connected.
    virtual QCoro::Task<> connect() = 0;
    virtual QString deviceId() const = 0;
    // Stops reading and closes; the adapter can connect again.
    virtual QCoro::Task<> disconnect() = 0;
    // Disconnects, then ends both streams for good.
    QCoro::Task<> dispose();

    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void readingReceived(const korvane::ScaleReading &reading);
    void readingFailed(std::exception_ptr error);
    void rawFrameReceived(const QString &line);

protected:
    // Frames a received chunk: each line goes out raw, then as a reading when it parses.
    void deliverChunk(const QByteArray &chunk);
    // The unfinished line at the end of the stream.
    void deliverEnd();
    void deliverFailure(std::exception_ptr error);
    void restartFraming() { m_framer = ScaleLineFramer(); }

    virtual QString defaultUnit() const = 0;

private:
    void deliverLine(const QString &line);

    ScaleLineFramer m_framer;
    qint64 m_lineCount = 0;
    bool m_disposed = false;
};

// The adapter of a workstation without a scale: connecting fails with SCALE_NOT_CONFIGURED and
// the streams stay silent.
class UnconfiguredScaleAdapter final : public IScaleAdapter
{
    Q_OBJECT
public:
    using IScaleAdapter::IScaleAdapter;

    QCoro::Task<> connect() override;
    QString deviceId() const override { return {}; }
    QCoro::Task<> disconnect() override { co_return; }

protected:
    QString defaultUnit() const override { return {}; }
};

} // namespace korvane
