#pragma once

#include <QByteArray>
#include <QList>

namespace korvane::test {

// The command lines of a TSPL document without their CR LF; only for documents without bitmaps.
inline QList<QByteArray> labelLines(const QByteArray &document)
{
    QList<QByteArray> lines = document.split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace korvane::test
