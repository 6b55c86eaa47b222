/*
 * Declares a scale adapter that holds a serial port and the reader working on it from connect()
 * until disconnect().
 */
#pragma once

#include "domain/hardware/scale_adapter.h"

#include <memory>

namespace korvane {

// Only declared here, so the destructor has to be defined in the .cpp: deleting the reader through
// its unique_ptr needs the complete type.
class SerialPort;
class SerialPortReader;

// A scale on a serial port, opened for reading only, without flow control.
class SerialScaleAdapter final : public IScaleAdapter
{
    Q_OBJECT
public:
    static constexpr int readTimeoutMs = 500;

    SerialScaleAdapter(QString serialPort,
                       int baudRate,
                       int dataBits,
                       int stopBits,
                       QString parity,
                       QString defaultUnit,
                       QObject *parent = nullptr);
    ~SerialScaleAdapter() override;

    QCoro::Task<> connect() override;
    QString deviceId() const override;
    QCoro::Task<> disconnect() override;

    bool isConnected() const;

protected:
    QString defaultUnit() const override { return m_defaultUnit; }

private:
    QString m_serialPort;
    int m_baudRate;
    int m_dataBits;
    int m_stopBits;
    QString m_parity;
    QString m_defaultUnit;
    // Shared with the reader; null before the first successful connect() and after disconnect().
    std::shared_ptr<SerialPort> m_port;
    std::unique_ptr<SerialPortReader> m_reader;
};

} // namespace korvane
