/*
 * Feeds hand-written ESC/POS bytes to the printer sink's decoder and checks the text transcript
 * and the PNG picture it makes of them. Input and picture are files in a temporary folder, and the
 * input has to be closed, and with that flushed, before the decoder reads it. The receipt test
 * also scans the picture with zbarimg, which has to be installed in /usr/bin, to show that the
 * drawn codes can be read. The other tests look at code tables and raster dots alone.
 */
#include "support/printer_sink_process.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Takes ints because a braced list of char would reject values above 127 as narrowing where char
// is signed. The cast keeps the low eight bits.
QByteArray escPos(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (const int b : bytes)
        out.append(char(b));
    return out;
}

QByteArray qrBlock(const QByteArray &text)
{
    // The length covers the text and the three bytes 49, 80, 48 before it, and is sent low byte
    // first. For sale|42|12.50 that is 13 + 3 = 16, so the bytes 16 and 0.
    const int n = int(text.size()) + 3;
    return escPos({ 29, 40, 107, 3, 0, 49, 67, 4, 29, 40, 107, 3, 0, 49, 69, 48, 29, 40, 107, n & 255,
                    n >> 8, 49, 80, 48 })
            + text + escPos({ 29, 40, 107, 3, 0, 49, 81, 48, 10 });
}

// A receipt the way the renderer builds one: a Turkish code table, a bold centred title in
// double size, a raster, a CODE128 with an escaped brace, a QR, the drawer pulse and a cut.
QByteArray handBuiltReceipt()
{
    QByteArray out = escPos({ 27, 64, 27, 116, 13 });
    // The line feed comes before bold and double size are switched off, so the title line still
    // has both. Centring stays on, which is why the next line of the transcript is marked C as
    // well.
    out += escPos({ 27, 97, 1, 29, 33, 17, 27, 69, 1 }) + QByteArray("KORVANE") + escPos({ 10, 27, 69, 0, 29, 33, 0 });
    // "Şişli Çiğköfte" in code page 857.
    out += escPos({ 0x9E, 'i', 0x9F, 'l', 'i', ' ', 0x80, 'i', 0xA7, 'k', 0x94, 'f', 't', 'e', 10 });
    out += escPos({ 27, 97, 0 }) + QByteArray("Toplam       12.50 TL\n");
    // A 16 × 4 raster: the top row black, the rest white.
    out += escPos({ 29, 118, 48, 0, 2, 0, 4, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 });
    // The leading {B and the doubled brace are CODE128 escapes, so these eight bytes stand for the
    // five characters AB{12.
    const QByteArray code = "{BAB{{12";
    // The length byte counts the escapes too, so it is 8. The line feed after the data shows up in
    // the transcript as an empty C| line.
    out += escPos({ 27, 97, 1, 29, 72, 0, 29, 104, 65, 29, 119, 2, 29, 107, 73, int(code.size()) }) + code + "\n";
    out += qrBlock("sale|42|12.50");
    out += escPos({ 27, 112, 0, 25, 250, 27, 100, 2, 29, 86, 65, 8 });
    return out;
}

QString zbarScan(const QString &png)
{
    QProcess zbar;
    zbar.start(QStringLiteral("/usr/bin/zbarimg"), { QStringLiteral("--quiet"), png });
    // A scanner that is missing or needs more than 30 seconds gives an empty text, which then
    // fails the checks on its content.
    if (!zbar.waitForFinished(30000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

TEST(PrinterSinkDecoderTest, ReceiptBecomesTranscriptAndPictureWhoseCodesScanBack)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("receipt.bin"));
    const QString picture = folder.filePath(QStringLiteral("receipt.png"));
    {
        // The end of this block destroys file, which closes and flushes it before the decoder is
        // run.
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(handBuiltReceipt());
    }
    const QString transcript = PrinterSinkProcess::decode(input, picture, 384);
    EXPECT_EQ(transcript.toStdString(),
              "[INIT]\n"
              "[CODETABLE 13 cp857]\n"
              "C B 2x2|KORVANE\n"
              "C|Şişli Çiğköfte\n"
              "L|Toplam       12.50 TL\n"
              "[RASTER 16x4]\n"
              "[CODE128 AB{12]\n"
              "C|\n"
              "[QR sale|42|12.50]\n"
              "C|\n"
              "[DRAWER pin2 25/250]\n"
              "[FEED 2]\n"
              "[CUT]\n");

    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 384);
    const QString scanned = zbarScan(picture);
    // zbarimg prints a code as its type and its data, so both are checked. The brace of the
    // CODE128 has to come back single.
    EXPECT_TRUE(scanned.contains(QStringLiteral("QR-Code:sale|42|12.50"))) << scanned.toStdString();
    EXPECT_TRUE(scanned.contains(QStringLiteral("CODE-128:AB{12"))) << scanned.toStdString();
}

TEST(PrinterSinkDecoderTest, CodeTablesDecodeTheirOwnBytes)
{
    struct Case
    {
        int table;
        QByteArray bytes;
        const char *line;
    };
    // In the first row 0x9E, which prints as Ş under table 13, has to come out as a question mark
    // because no table was selected.
    const Case cases[] = {
        // No table selected: only ASCII is expected, anything else shows as "?".
        { -1, escPos({ 'A', 0x9E, 'B' }), "L|A?B" },
        { 13, escPos({ 0x8D, 0x98, 0xA6 }), "L|ıİĞ" },
        { 24, escPos({ 0x81, 0x87 }), "L|üç" },
        { 70, escPos({ 0xFD, 0xDD, 0xFE, 0xDE, 0xF0 }), "L|ıİşŞğ" },
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        QByteArray bytes = c.table < 0 ? QByteArray() : escPos({ 27, 116, c.table });
        bytes += c.bytes + "\n";
        const QString input = folder.filePath(QStringLiteral("t.bin"));
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const QStringList lines = PrinterSinkProcess::decode(input, folder.filePath(QStringLiteral("t.png")))
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The last line is taken because selecting a table puts a [CODETABLE] line before the
        // text.
        EXPECT_EQ(lines.last().toStdString(), c.line) << "table " << c.table;
    }
}

TEST(PrinterSinkDecoderTest, RasterOnesAreBlackDots)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("r.bin"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 8 × 2: 10000001 then 01111110.
    file.write(escPos({ 29, 118, 48, 0, 1, 0, 2, 0, 0x81, 0x7E }));
    file.close();
    const QString picture = folder.filePath(QStringLiteral("r.png"));
    // A width of 8 makes the picture exactly as wide as the raster, so one pixel stands for one
    // dot. The raster command gives its width in bytes, here 1, and its height in rows.
    ASSERT_FALSE(PrinterSinkProcess::decode(input, picture, 8).isEmpty());
    const QImage image(picture);
    ASSERT_EQ(image.size(), QSize(8, 2));
    QString rows;
    for (int y = 0; y < 2; ++y) {
        // Dark dots become # and light ones a full stop, with a slash closing the row: 0x81 gives
        // #......#/.
        for (int x = 0; x < 8; ++x)
            rows += qGray(image.pixel(x, y)) < 128 ? QLatin1Char('#') : QLatin1Char('.');
        rows += QLatin1Char('/');
    }
    EXPECT_EQ(rows.toStdString(), "#......#/.######./");
}

} // namespace
} // namespace korvane::test
