#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace korvane {

// Text files made by other programs on Turkish machines: UTF-8 (with or without a byte-order
// mark), UTF-16 (spreadsheets' "Unicode text", some phone exports), or the Windows code page
// 1254 that a Turkish spreadsheet writes when it saves plain "CSV".
struct TextDecoding
{
    // A byte-order mark decides (UTF-8, UTF-16 LE or BE; the mark is not part of the text). Without
    // one, NUL bytes in the even or odd positions mean UTF-16 of that order; bytes that are valid
    // UTF-8 are UTF-8; anything else is read as Windows-1254, which maps every byte.
    static QString decodeFile(const QByteArray &bytes);

    // Bytes in a character set named the way MIME and vCard name it ("UTF-8", "windows-1254",
    // "ISO-8859-9", ...). An empty or unknown name reads as UTF-8 with malformed sequences
    // replaced.
    static QString decode(const QByteArray &bytes, QByteArrayView charset);

    // Code page 1254. Done by table rather than through the converter's ICU backend, which a Qt
    // build may lack (Windows builds commonly do).
    static QString fromWindows1254(const QByteArray &bytes);
};

} // namespace korvane
