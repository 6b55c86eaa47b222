#include "tspl_decoder.h"

#include "escpos_decoder.h"

#include <QFont>
#include <QPainter>

#include <zint.h>

#include <cmath>

namespace korvane::sink {
namespace {

// Built-in font cells in dots at multiplier 1.
QSize tsplFontCell(const QString &font)
{
    if (font == QStringLiteral("1"))
        return { 8, 12 };
    if (font == QStringLiteral("2"))
        return { 12, 20 };
    if (font == QStringLiteral("3"))
        return { 16, 24 };
    if (font == QStringLiteral("4"))
        return { 24, 32 };
    if (font == QStringLiteral("5"))
        return { 32, 48 };
    return {};
}

// Arguments split at commas outside double quotes; quotes removed.
QStringList tsplArguments(const QString &text)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            out.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    out.append(current.trimmed());
    return out;
}

int tsplMmToDots(const QString &text, int dpi)
{
    QString number = text;
    number.remove(QStringLiteral("mm")).remove(QLatin1Char(' '));
    return int(std::lround(number.toDouble() * dpi / 25.4));
}

class TsplDecoder
{
public:
    explicit TsplDecoder(int dpi)
        : m_dpi(dpi)
    { }

    TsplPrintout run(const QByteArray &bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (bytes.mid(at, 7) == "BITMAP ") {
                at = bitmap(bytes, at);
                continue;
            }
            qsizetype end = bytes.indexOf('\n', at);
            if (end < 0)
                end = bytes.size();
            QByteArray line = bytes.mid(at, end - at);
            if (line.endsWith('\r'))
                line.chop(1);
            at = end + 1;
            if (!line.isEmpty())
                command(QString::fromLatin1(line));
        }
        return std::move(m_out);
    }

private:
    void command(const QString &line)
    {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString word = space < 0 ? line : line.left(space);
        const QStringList args = space < 0 ? QStringList() : tsplArguments(line.mid(space + 1));
        const auto number = [&](int i) {
            return args.value(i).toInt();
        };
        if (word == QStringLiteral("SIZE") && args.size() == 2) {
            m_page = QImage(tsplMmToDots(args[0], m_dpi),
                            tsplMmToDots(args[1], m_dpi),
                            QImage::Format_RGB32);
            m_page.fill(Qt::white);
            say(QStringLiteral("SIZE %1 x %2 (%3x%4 dots)")
                        .arg(args[0], args[1])
                        .arg(m_page.width())
                        .arg(m_page.height()));
        } else if (word == QStringLiteral("GAP") || word == QStringLiteral("DENSITY")
                   || word == QStringLiteral("DIRECTION") || word == QStringLiteral("REFERENCE")
                   || word == QStringLiteral("GAPDETECT")) {
            say(line);
        } else if (word == QStringLiteral("CLS")) {
            if (!m_page.isNull())
                m_page.fill(Qt::white);
            say(line);
        } else if (word == QStringLiteral("TEXT") && args.size() == 7) {
            text(number(0), number(1), args[2], number(4), number(5), args[6]);
        } else if (word == QStringLiteral("BAR") && args.size() == 4) {
            fill(QRect(number(0), number(1), number(2), number(3)));
            say(QStringLiteral("BAR %1,%2 %3x%4")
                        .arg(number(0))
                        .arg(number(1))
                        .arg(number(2))
                        .arg(number(3)));
        } else if (word == QStringLiteral("BARCODE") && args.size() == 9) {
            // x, y, type, height, human readable, rotation, narrow, wide, content
            // The printer places the first bar at x; EAN-13, EAN-8 and UPC-A take their data
            // without the check digit, which the printer adds.
            const int symbology = args[2] == QStringLiteral("128")   ? BARCODE_CODE128
                    : args[2] == QStringLiteral("EAN13")             ? BARCODE_EANX
                    : args[2] == QStringLiteral("EAN8")              ? BARCODE_EANX
                    : args[2] == QStringLiteral("UPCA")              ? BARCODE_UPCA
                                                                     : 0;
            const QImage symbol = symbology
                    ? zintImage(symbology, args[8].toLatin1(), std::max(1, number(6)), number(3),
                                -1, BARCODE_NO_QUIET_ZONES)
                    : QImage();
            place(symbol, number(0), number(1));
            say(QStringLiteral("BARCODE %1,%2 type %3 height %4 \"%5\"%6")
                        .arg(number(0))
                        .arg(number(1))
                        .arg(args[2])
                        .arg(number(3))
                        .arg(args[8])
                        .arg(symbol.isNull() ? QStringLiteral(" [NOT DRAWN]") : QString()));
        } else if (word == QStringLiteral("QRCODE") && args.size() >= 7) {
            // x, y, level, cell width, mode, rotation, content
            const int level = QStringLiteral("LMQH").indexOf(args[2]) + 1;
            const QImage symbol = zintImage(BARCODE_QRCODE,
                                            args[6].toLatin1(),
                                            std::max(1, number(3)),
                                            0,
                                            std::max(1, level));
            place(symbol, number(0), number(1));
            say(QStringLiteral("QRCODE %1,%2 level %3 cell %4 \"%5\"%6")
                        .arg(number(0))
                        .arg(number(1))
                        .arg(args[2])
                        .arg(number(3))
                        .arg(args[6])
                        .arg(symbol.isNull() ? QStringLiteral(" [NOT DRAWN]") : QString()));
        } else if (word == QStringLiteral("PRINT")) {
            if (!m_page.isNull())
                m_out.labels.append(m_page.copy());
            say(QStringLiteral("[PRINT %1]").arg(args.join(QLatin1Char(','))));
        } else {
            say(QStringLiteral("[UNKNOWN] ") + line);
        }
    }

    // BITMAP x,y,width bytes,rows,mode,data — a 0 bit is a printed dot.
    qsizetype bitmap(const QByteArray &bytes, qsizetype at)
    {
        qsizetype dataStart = at;
        for (int commas = 0; commas < 5; ++commas) {
            dataStart = bytes.indexOf(',', dataStart + 1);
            if (dataStart < 0) {
                say(QStringLiteral("[BROKEN BITMAP]"));
                return bytes.size();
            }
        }
        ++dataStart;
        const QStringList args
                = tsplArguments(QString::fromLatin1(bytes.mid(at + 7, dataStart - at - 8)));
        const int widthBytes = args.value(2).toInt();
        const int rows = args.value(3).toInt();
        const qsizetype size = qsizetype(widthBytes) * rows;
        if (widthBytes <= 0 || rows <= 0 || dataStart + size > bytes.size()) {
            say(QStringLiteral("[BROKEN BITMAP] ") + args.join(QLatin1Char(',')));
            return bytes.size();
        }
        const int x = args.value(0).toInt();
        const int y = args.value(1).toInt();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < widthBytes * 8; ++column) {
                const auto byte
                        = quint8(bytes[dataStart + qsizetype(row) * widthBytes + column / 8]);
                if (!(byte & (0x80 >> (column % 8))))
                    dot(x + column, y + row);
            }
        }
        say(QStringLiteral("[BITMAP %1x%2 at %3,%4]").arg(widthBytes * 8).arg(rows).arg(x).arg(y));
        qsizetype next = dataStart + size;
        if (bytes.mid(next, 2) == "\r\n")
            next += 2;
        return next;
    }

    void text(int x, int y, const QString &font, int xMul, int yMul, const QString &content)
    {
        const QSize cell = tsplFontCell(font);
        say(QStringLiteral("TEXT %1,%2 font %3 x%4 y%5 \"%6\"")
                    .arg(x)
                    .arg(y)
                    .arg(font)
                    .arg(xMul)
                    .arg(yMul)
                    .arg(content));
        if (m_page.isNull() || cell.isEmpty())
            return;
        const int cellWidth = cell.width() * std::max(1, xMul);
        const int cellHeight = cell.height() * std::max(1, yMul);
        QPainter painter(&m_page);
        QFont face(QStringLiteral("Liberation Mono"));
        face.setStyleHint(QFont::Monospace);
        face.setPixelSize(std::max(6, cellHeight - 2));
        face.setStretch(std::clamp(100 * cellWidth * 5 / (cellHeight * 3), 25, 400));
        painter.setFont(face);
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < content.size(); ++i)
            painter.drawText(QRect(x + int(i) * cellWidth, y, cellWidth, cellHeight),
                             Qt::AlignCenter,
                             content.mid(i, 1));
    }

    void place(const QImage &symbol, int x, int y)
    {
        if (m_page.isNull() || symbol.isNull())
            return;
        QPainter(&m_page).drawImage(x, y, symbol);
    }

    void fill(const QRect &rect)
    {
        if (!m_page.isNull())
            QPainter(&m_page).fillRect(rect, Qt::black);
    }

    void dot(int x, int y)
    {
        if (m_page.valid(x, y))
            m_page.setPixel(x, y, qRgb(0, 0, 0));
    }

    void say(const QString &line) { m_out.transcript.append(line); }

    int m_dpi;
    QImage m_page;
    TsplPrintout m_out;
};

} // namespace

TsplPrintout decodeTspl(const QByteArray &bytes, int dpi)
{
    return TsplDecoder(dpi > 0 ? dpi : 203).run(bytes);
}

} // namespace korvane::sink
