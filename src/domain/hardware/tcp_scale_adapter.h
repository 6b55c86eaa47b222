#pragma once

#include "domain/hardware/scale_adapter.h"

#include <QPointer>
#include <QTcpSocket>

namespace korvane {

class TimerSource;

// A network scale that writes its lines on a TCP connection. When the scale closes the
// connection the adapter forgets the socket; the next connect() opens a new one.
class TcpScaleAdapter final : public IScaleAdapter
{
    Q_OBJECT
public:
    static constexpr int connectTimeoutMs = 5000;

    TcpScaleAdapter(QString host,
                    int port,
                    QString defaultUnit,
                    TimerSource *timers = nullptr,
                    QObject *parent = nullptr);
    ~TcpScaleAdapter() override;

    QCoro::Task<> connect() override;
    QString deviceId() const override;
    QCoro::Task<> disconnect() override;

    bool isConnected() const { return m_socket != nullptr; }

protected:
    QString defaultUnit() const override { return m_defaultUnit; }

private:
    void dropSocket();

    QString m_host;
    int m_port;
    QString m_defaultUnit;
    TimerSource *m_timers;
    QPointer<QTcpSocket> m_socket;
};

} // namespace korvane
