#include "domain/hardware/scale_adapter.h"

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/scale_frame_parser.h"

namespace korvane {

QCoro::Task<> IScaleAdapter::dispose()
{
    co_await disconnect();
    m_disposed = true;
}

void IScaleAdapter::deliverChunk(const QByteArray &chunk)
{
    for (const QString &line : m_framer.feed(chunk))
        deliverLine(line);
}

void IScaleAdapter::deliverEnd()
{
    for (const QString &line : m_framer.finish())
        deliverLine(line);
}

void IScaleAdapter::deliverLine(const QString &line)
{
    if (m_disposed)
        return;
    Q_EMIT rawFrameReceived(line);
    ++m_lineCount;
    if (const auto reading = ScaleFrameParser::parse(line, defaultUnit(), m_lineCount))
        Q_EMIT readingReceived(*reading);
}

void IScaleAdapter::deliverFailure(std::exception_ptr error)
{
    if (!m_disposed)
        Q_EMIT readingFailed(std::move(error));
}

QCoro::Task<> UnconfiguredScaleAdapter::connect()
{
    throw HardwareFailure(QStringLiteral("SCALE_NOT_CONFIGURED"),
                          QStringLiteral("Terazi IP ve port ayarı yapılmamış."));
    co_return;
}

} // namespace korvane
