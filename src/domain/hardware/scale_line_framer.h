#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace korvane {

// Cuts a scale's byte stream into text lines. Bytes are decoded as UTF-8 across chunk boundaries
// (a letter split between two chunks stays whole, malformed bytes become U+FFFD); CR, LF and
// CR LF each end a line, so CR LF also yields an empty line, wherever the chunk boundary falls.
class ScaleLineFramer
{
public:
    // The lines this chunk completes, in order; an unfinished line waits for the next chunk.
    QStringList feed(const QByteArray &chunk);
    // The unfinished line at the end of the stream, if any.
    QStringList finish();

private:
    QStringDecoder m_decoder { QStringDecoder::Utf8 };
    QString m_pending;
};

} // namespace korvane
