#include "infrastructure/printing/labels/tspl_command_stream.h"

#include "platform/errors/app_error.h"

#include <cmath>

namespace korvane {

namespace tspl {

int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

double clampChecked(double value, double lo, double hi)
{
    if (lo > hi)
        throw ArgumentError(
                QStringLiteral("Invalid clamp: lower bound %1 lies above upper bound %2")
                        .arg(lo)
                        .arg(hi));
    return value < lo ? lo : (value > hi ? hi : value);
}

int clampChecked(int value, int lo, int hi)
{
    return static_cast<int>(clampChecked(double(value), double(lo), double(hi)));
}

int dotsFromMm(double mm, int dpi)
{
    return roundHalfAway(mm * dpi / 25.4);
}

int normalizedDpi(int dpi)
{
    if (dpi == 203 || dpi == 300 || dpi == 600)
        return dpi;
    return dpi < 100 ? 203 : dpi;
}

} // namespace tspl

namespace {

QByteArray tsplLatin1Strict(const QString &line)
{
    QByteArray out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (c.unicode() > 0xFF)
            throw ArgumentError(QStringLiteral("Character U+%1 cannot be sent to a label printer")
                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                        .toUpper());
        out.append(char(c.unicode()));
    }
    return out;
}

QString tsplQuoted(const QString &text)
{
    return QLatin1Char('"') + TsplCommandStream::quotedSafe(text) + QLatin1Char('"');
}

} // namespace

QString TsplCommandStream::quotedSafe(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1Char('\''));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

void TsplCommandStream::writeln(const QString &line)
{
    m_bytes.append(tsplLatin1Strict(line));
    m_bytes.append("\r\n", 2);
}

void TsplCommandStream::beginLabel(const TsplLabelFrame &frame)
{
    writeln(QStringLiteral("SIZE %1 mm,%2 mm").arg(frame.widthMm).arg(frame.heightMm));
    writeln(QStringLiteral("GAP %1 mm,0 mm").arg(frame.gapMm));
    if (frame.autoDetectGap)
        writeln(QStringLiteral("GAPDETECT"));
    writeln(QStringLiteral("DENSITY 8"));
    writeln(QStringLiteral("DIRECTION %1").arg(frame.direction == 1 ? 1 : 0));
    writeln(QStringLiteral("REFERENCE 0,0"));
    writeln(QStringLiteral("CLS"));
}

void TsplCommandStream::text(
        int x, int y, const QString &font, int xMultiplier, int yMultiplier, const QString &text)
{
    QString printable = text;
    for (QChar &c : printable) {
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    }
    writeln(QStringLiteral("TEXT %1,%2,%3,0,%4,%5,%6")
                    .arg(x)
                    .arg(y)
                    .arg(tsplQuoted(font))
                    .arg(xMultiplier)
                    .arg(yMultiplier)
                    .arg(tsplQuoted(printable)));
}

void TsplCommandStream::boldText(
        int x, int y, const QString &font, int xMultiplier, int yMultiplier, const QString &text)
{
    this->text(x, y, font, xMultiplier, yMultiplier, text);
    this->text(x + 1, y, font, xMultiplier, yMultiplier, text);
}

void TsplCommandStream::bar(int x, int y, int width, int height)
{
    writeln(QStringLiteral("BAR %1,%2,%3,%4").arg(x).arg(y).arg(width).arg(height));
}

void TsplCommandStream::barcode128(int x, int y, int height, const QString &content)
{
    writeln(QStringLiteral("BARCODE %1,%2,\"128\",%3,0,0,1,2,%4")
                    .arg(x)
                    .arg(y)
                    .arg(height)
                    .arg(tsplQuoted(content)));
}

void TsplCommandStream::barcode(int x, int y, const QString &type, int height, int narrow,
                                const QString &content)
{
    writeln(QStringLiteral("BARCODE %1,%2,\"%3\",%4,0,0,%5,%6,%7")
                    .arg(x)
                    .arg(y)
                    .arg(type)
                    .arg(height)
                    .arg(narrow)
                    .arg(2 * narrow)
                    .arg(tsplQuoted(content)));
}

void TsplCommandStream::qrcode(int x, int y, QChar level, int cellWidth, const QString &content)
{
    writeln(QStringLiteral("QRCODE %1,%2,%3,%4,A,0,%5")
                    .arg(x)
                    .arg(y)
                    .arg(level)
                    .arg(cellWidth)
                    .arg(tsplQuoted(content)));
}

void TsplCommandStream::bitmap(int x, int y, int bytesPerRow, int rows, const QByteArray &data)
{
    if (bytesPerRow <= 0 || rows <= 0 || data.size() != qsizetype(bytesPerRow) * rows)
        throw ArgumentError(QStringLiteral("Bitmap of %1 × %2 bytes given %3 bytes")
                                    .arg(bytesPerRow)
                                    .arg(rows)
                                    .arg(data.size()));
    m_bytes.append(tsplLatin1Strict(
            QStringLiteral("BITMAP %1,%2,%3,%4,0,").arg(x).arg(y).arg(bytesPerRow).arg(rows)));
    m_bytes.append(data);
    m_bytes.append("\r\n", 2);
}

void TsplCommandStream::print(int sets)
{
    writeln(QStringLiteral("PRINT %1,1").arg(sets));
}

void TsplCommandStream::addAll(const QByteArray &bytes)
{
    m_bytes.append(bytes);
}

QByteArray packTsplBitmap(int widthDots, int rows, const std::function<bool(int x, int y)> &isInk)
{
    const int bytesPerRow = tsplBytesPerRow(widthDots);
    QByteArray data(qsizetype(bytesPerRow) * rows, char(0xFF));
    auto *out = reinterpret_cast<unsigned char *>(data.data());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < widthDots; ++x) {
            if (isInk(x, y))
                out[y * bytesPerRow + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
        }
    }
    return data;
}

} // namespace korvane
