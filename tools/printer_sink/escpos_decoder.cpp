#include "escpos_decoder.h"

#include <QFont>
#include <QPainter>

#include <zint.h>

#include <iconv.h>

#include <memory>
#include <vector>

namespace korvane::sink {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kFs = 0x1C;
// Font A: 12 × 24 dots per character cell; font B: 9 × 17.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 24;
constexpr int kFontBCellWidth = 9;
constexpr int kFontBCellHeight = 17;

QString codeTableName(int table)
{
    switch (table) {
    case 13:
    case 24:
        return QStringLiteral("cp857");
    case 70:
        return QStringLiteral("cp1254");
    default:
        return {};
    }
}

// The printer's own table decides what a byte above 127 means; without a selected Turkish table
// such bytes are shown as "?" (only ASCII is expected then).
QString decodeText(const QByteArray &bytes, const QString &table)
{
    if (table.isEmpty()) {
        QString text;
        for (const char c : bytes)
            text.append(uchar(c) < 128 ? QChar(uchar(c)) : QChar(u'?'));
        return text;
    }
    iconv_t cd = iconv_open("UTF-8", table.toUpper().toLatin1().constData());
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray in = bytes;
    QByteArray out(in.size() * 4 + 4, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            // A byte the table does not define: mark it and go on.
            ++inPtr;
            --inLeft;
            *outPtr++ = '?';
            --outLeft;
        }
    }
    iconv_close(cd);
    out.truncate(int(outPtr - out.data()));
    return QString::fromUtf8(out);
}

class Decoder
{
public:
    explicit Decoder(int widthDots)
        : m_width(widthDots)
    { }

    EscPosPrintout run(const QByteArray &bytes)
    {
        m_bytes = bytes;
        while (m_pos < m_bytes.size()) {
            const char c = m_bytes[m_pos++];
            if (c == '\n')
                printLine();
            else if (c == '\r')
                continue;
            else if (c == kEsc)
                escape();
            else if (c == kGs)
                groupSeparator();
            else if (c == kFs)
                fileSeparator();
            else
                m_line.append(c);
        }
        if (!m_line.isEmpty())
            printLine();
        return { m_transcript, compose() };
    }

private:
    int next() { return m_pos < m_bytes.size() ? uchar(m_bytes[m_pos++]) : -1; }
    QByteArray take(qsizetype n)
    {
        const QByteArray part = m_bytes.mid(m_pos, n);
        m_pos += part.size();
        return part;
    }
    void mark(const QString &event) { m_transcript.append(QLatin1Char('[') + event + QLatin1Char(']')); }

    void escape()
    {
        const int command = next();
        switch (command) {
        case '@':
            m_table.clear();
            m_bold = false;
            m_align = 0;
            m_widthMul = m_heightMul = 1;
            m_fontB = false;
            mark(QStringLiteral("INIT"));
            break;
        case 't': {
            const int table = next();
            m_table = codeTableName(table);
            mark(QStringLiteral("CODETABLE %1 %2").arg(table).arg(m_table.isEmpty() ? QStringLiteral("ascii") : m_table));
            break;
        }
        case 'E':
            m_bold = next() & 1;
            break;
        case 'a':
            m_align = qBound(0, next() % 48, 2);
            break;
        case '!': {
            const int mode = next();
            m_bold = mode & 0x08;
            m_heightMul = (mode & 0x10) ? 2 : 1;
            m_widthMul = (mode & 0x20) ? 2 : 1;
            break;
        }
        case 'd': {
            const int lines = next();
            if (!m_line.isEmpty())
                printLine();
            for (int i = 0; i < lines; ++i)
                feed(kCellHeight);
            mark(QStringLiteral("FEED %1").arg(lines));
            break;
        }
        case 'p': {
            const int pin = next();
            const int on = next();
            const int off = next();
            mark(QStringLiteral("DRAWER pin%1 %2/%3").arg(pin == 0 || pin == 48 ? 2 : 5).arg(on).arg(off));
            break;
        }
        case 'M':
            // 0 or 48 font A, 1 or 49 font B: the picture's cells follow, the transcript does not.
            m_fontB = (next() & 1) == 1;
            break;
        case '-': case '2': case '3': case 'J': case 'G': case 'V': case 'R':
            // Underline, line spacing, font, feed and the like: one argument (ESC 2 has none).
            if (command != '2')
                next();
            break;
        default:
            mark(QStringLiteral("UNKNOWN ESC %1").arg(command, 2, 16, QLatin1Char('0')));
            break;
        }
    }

    void groupSeparator()
    {
        const int command = next();
        switch (command) {
        case '!': {
            const int size = next();
            m_widthMul = ((size >> 4) & 7) + 1;
            m_heightMul = (size & 7) + 1;
            break;
        }
        case 'V': {
            const int mode = next();
            if (mode == 65 || mode == 66)
                next();
            if (!m_line.isEmpty())
                printLine();
            mark(QStringLiteral("CUT"));
            m_rows.push_back(cutMarker());
            break;
        }
        case 'H': next(); break;
        case 'h': m_barHeight = next(); break;
        case 'w': m_moduleWidth = qMax(1, next()); break;
        case 'v': raster(); break;
        case 'k': barcode(); break;
        case '(': twoDimensional(); break;
        default:
            mark(QStringLiteral("UNKNOWN GS %1").arg(command, 2, 16, QLatin1Char('0')));
            break;
        }
    }

    void fileSeparator()
    {
        // FS . leaves the multi-byte character mode; FS & enters it. Neither takes an argument.
        next();
    }

    void raster()
    {
        if (next() != '0')
            return;
        next(); // mode: normal size only
        const int bytesPerRow = next() | (next() << 8);
        const int rows = next() | (next() << 8);
        const QByteArray data = take(qsizetype(bytesPerRow) * rows);
        QImage image(bytesPerRow * 8, rows, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < bytesPerRow * 8; ++x) {
                const qsizetype index = qsizetype(y) * bytesPerRow + x / 8;
                if (index < data.size() && (uchar(data[index]) & (0x80 >> (x % 8))))
                    image.setPixel(x, y, qRgb(0, 0, 0));
            }
        mark(QStringLiteral("RASTER %1x%2").arg(bytesPerRow * 8).arg(rows));
        placeImage(image);
    }

    void barcode()
    {
        const int system = next();
        QByteArray data;
        if (system >= 65) {
            data = take(next());
        } else {
            while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\0')
                data.append(m_bytes[m_pos++]);
            ++m_pos;
        }
        if (system != 73) {
            mark(QStringLiteral("BARCODE %1 %2").arg(system).arg(QString::fromLatin1(data)));
            return;
        }
        // "{A"/"{B"/"{C" pick a code set and "{{" is a literal brace.
        QByteArray text;
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i] == '{' && i + 1 < data.size()) {
                ++i;
                if (data[i] == '{')
                    text.append('{');
                continue;
            }
            text.append(data[i]);
        }
        mark(QStringLiteral("CODE128 ") + QString::fromLatin1(text));
        placeImage(zintImage(BARCODE_CODE128, text, m_moduleWidth, m_barHeight));
    }

    void twoDimensional()
    {
        if (next() != 'k')
            return;
        const int length = next() | (next() << 8);
        const QByteArray body = take(length);
        if (body.size() < 2 || uchar(body[0]) != 49)
            return;
        switch (uchar(body[1])) {
        case 67: m_qrModule = body.size() > 2 ? qMax(1, int(uchar(body[2]))) : 3; break;
        case 69: m_qrLevel = body.size() > 2 ? uchar(body[2]) - 48 : 0; break;
        case 80: m_qrData = body.mid(3); break;
        case 81: {
            mark(QStringLiteral("QR ") + QString::fromUtf8(m_qrData));
            // ESC/POS levels L M Q H are 48..51, libzint's 1..4.
            placeImage(zintImage(BARCODE_QRCODE, m_qrData, m_qrModule, 0, qBound(0, m_qrLevel, 3) + 1));
            break;
        }
        default: break;
        }
    }

    void printLine()
    {
        const QString text = decodeText(m_line, m_table);
        m_line.clear();
        QString attributes = QString(QLatin1Char("LCR"[m_align]));
        if (m_bold)
            attributes += QStringLiteral(" B");
        if (m_widthMul != 1 || m_heightMul != 1)
            attributes += QStringLiteral(" %1x%2").arg(m_widthMul).arg(m_heightMul);
        m_transcript.append(attributes + QLatin1Char('|') + text);

        const int cellWidth = (m_fontB ? kFontBCellWidth : kCellWidth) * m_widthMul;
        const int height = (m_fontB ? kFontBCellHeight : kCellHeight) * m_heightMul;
        // A printer breaks a line that is wider than the paper wherever the paper ends, inside
        // a word or a figure; drawn as it would be, and named, because no layout means it.
        const int perRow = qMax(1, m_width / cellWidth);
        if (text.size() > perRow) {
            mark(QStringLiteral("OVERFLOW %1 > %2").arg(text.size()).arg(perRow));
            for (qsizetype from = 0; from < text.size(); from += perRow)
                printRow(text.mid(from, perRow), cellWidth, height);
            return;
        }
        printRow(text, cellWidth, height);
    }

    void printRow(const QString &text, int cellWidth, int height)
    {
        QImage row(m_width, height, QImage::Format_RGB32);
        row.fill(Qt::white);
        const int textWidth = int(text.size()) * cellWidth;
        const int left = m_align == 0 ? 0
                : m_align == 1        ? qMax(0, (m_width - textWidth) / 2)
                                      : qMax(0, m_width - textWidth);
        QPainter painter(&row);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(height - (m_fontB ? 3 : 4));
        font.setStretch(100 * m_widthMul / m_heightMul);
        font.setBold(m_bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < text.size(); ++i)
            painter.drawText(QRect(left + int(i) * cellWidth, 0, cellWidth, height),
                             Qt::AlignCenter, QString(text[i]));
        painter.end();
        m_rows.push_back(row);
    }

    void feed(int dots)
    {
        QImage row(m_width, dots, QImage::Format_RGB32);
        row.fill(Qt::white);
        m_rows.push_back(row);
    }

    QImage cutMarker() const
    {
        QImage row(m_width, 8, QImage::Format_RGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawLine(0, 4, m_width, 4);
        return row;
    }

    void placeImage(const QImage &image)
    {
        if (image.isNull()) {
            mark(QStringLiteral("UNDRAWABLE"));
            return;
        }
        QImage row(qMax(m_width, image.width()), image.height(), QImage::Format_RGB32);
        row.fill(Qt::white);
        const int left = m_align == 0 ? 0
                : m_align == 1        ? qMax(0, (m_width - image.width()) / 2)
                                      : qMax(0, m_width - image.width());
        QPainter painter(&row);
        painter.drawImage(left, 0, image);
        painter.end();
        m_rows.push_back(row);
    }

    QImage compose() const
    {
        int height = 0;
        int width = m_width;
        for (const QImage &row : m_rows) {
            height += row.height();
            width = qMax(width, row.width());
        }
        QImage paper(width, qMax(1, height), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        int y = 0;
        for (const QImage &row : m_rows) {
            painter.drawImage(0, y, row);
            y += row.height();
        }
        return paper;
    }

    int m_width;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
    QByteArray m_line;
    QString m_table;
    bool m_bold = false;
    bool m_fontB = false;
    int m_align = 0;
    int m_widthMul = 1;
    int m_heightMul = 1;
    int m_barHeight = 162;
    int m_moduleWidth = 3;
    int m_qrModule = 3;
    int m_qrLevel = 0;
    QByteArray m_qrData;
    QStringList m_transcript;
    std::vector<QImage> m_rows;
};

} // namespace

namespace {

struct ZintDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

QImage zintImage(int symbology, const QByteArray &data, int moduleDots, int barHeightDots,
                 int option1, int outputOptions)
{
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    symbol->symbology = symbology;
    symbol->show_hrt = 0;
    symbol->input_mode = DATA_MODE;
    // libzint draws two pixels per module at scale 1.
    symbol->scale = float(moduleDots) / 2.0f;
    if (barHeightDots > 0)
        symbol->height = float(barHeightDots) / float(moduleDots);
    if (option1 >= 0)
        symbol->option_1 = option1;
    symbol->output_options |= outputOptions;
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                        int(data.size()))
                >= ZINT_ERROR
        || ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR)
        return {};
    QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB32);
    const unsigned char *pixel = symbol->bitmap;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, pixel += 3)
            image.setPixel(x, y, qRgb(pixel[0], pixel[1], pixel[2]));
    return image;
}


EscPosPrintout decodeEscPos(const QByteArray &bytes, int widthDots)
{
    return Decoder(widthDots).run(bytes);
}

} // namespace korvane::sink
