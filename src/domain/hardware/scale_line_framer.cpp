#include "domain/hardware/scale_line_framer.h"

namespace korvane {

QStringList ScaleLineFramer::feed(const QByteArray &chunk)
{
    QString text = m_decoder.decode(chunk);
    text.replace(u'\r', u'\n');
    m_pending += text;
    QStringList lines = m_pending.split(u'\n');
    m_pending = lines.takeLast();
    return lines;
}

QStringList ScaleLineFramer::finish()
{
    m_decoder.resetState();
    if (m_pending.isEmpty())
        return {};
    return { std::exchange(m_pending, QString()) };
}

} // namespace korvane
