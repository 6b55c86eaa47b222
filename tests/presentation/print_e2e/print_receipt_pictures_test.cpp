/*
 * Rebuilds printer bytes from stored receipt transcripts, has them drawn at the given paper width,
 * and reads text and scan codes back from the picture. The table-driven test takes a golden
 * through receiptGoldenBytes, printE2ePicture and, where a code is expected, printE2eScan under
 * the same picture name. The other test gets its bytes by rendering a stored raw job instead.
 */
#include "print_e2e_support.h"

#include "infrastructure/printing/printing_renderers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The bytes of a receipt golden: its transcript writes every byte outside printable ASCII (and
// "<") as <HH> and breaks the line after each line feed.
QByteArray receiptGoldenBytes(const QString &name)
{
    QFile file(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/escpos/goldens/") + name
               + QStringLiteral(".txt"));
    // An unreadable golden gives empty bytes, which the caller's ASSERT_FALSE turns into a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Line breaks in the transcript are layout only; a line feed meant for the printer is
        // written as its hex escape.
        if (text.at(i) == '\n')
            continue;
        // An escape takes four characters: for 1B between the brackets, mid() yields "1B", toInt
        // gives 27, and i moves to the closing bracket, which the loop's ++i then passes.
        if (text.at(i) == '<' && i + 3 < text.size() && text.at(i + 3) == '>') {
            bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 3;
            continue;
        }
        bytes += text.at(i);
    }
    return bytes;
}

// Every receipt the renderer's goldens hold, drawn as the printer draws it; each picture is
// looked at, and the transcript and the codes it carries are read back.
TEST(PrintReceiptPicturesTest, EveryReceiptKindAsThePrinterDrawsIt)
{
    const struct
    {
        const char *golden;
        int paperMm;
        QStringList texts;
        QString codes;
    } cases[] = {
        { "sale_58mm_universal", 58, {}, "sale|a1b2c3d4-0000-4000-8000-000000000001|100.25" },
        { "sale_80mm_cp857_logo", 80, {}, "" },
        { "order_80mm_cp857", 80, {}, "order|ord-7c1e|240.0" },
        { "collection_58mm", 58, {}, "" },
        { "installment_plan_58mm", 58, {}, "" },
        { "installment_collection_80mm", 80, {}, "" },
        { "hazelnut_escrow_58mm", 58, {}, "escrow|EM-1A2B3C4D|600.0|55.0" },
        { "hazelnut_price_cut_80mm", 80, {}, "" },
        { "hazelnut_advance_58mm", 58, {}, "" },
        { "report_58mm", 58, {}, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        const QString name = QStringLiteral("print_receipt_") + QString::fromLatin1(c.golden);
        const QByteArray bytes = receiptGoldenBytes(QString::fromLatin1(c.golden));
        ASSERT_FALSE(bytes.isEmpty());
        const QString transcript = printE2ePicture(bytes, name, c.paperMm);
        ASSERT_FALSE(transcript.isEmpty());
        for (const QString &text : c.texts) {
            EXPECT_TRUE(transcript.contains(text)) << text.toStdString() << "\n"
                                                   << transcript.toStdString();
        }
        // The scan is looked up by picture name, so it has to follow printE2ePicture. A code must
        // equal one whole line of the output, so a shortened or longer payload fails.
        if (!c.codes.isEmpty()) {
            EXPECT_TRUE(printE2eScan(name).split(QLatin1Char('\n')).contains(c.codes))
                    << printE2eScan(name).toStdString();
        }
    }
}

TEST(PrintReceiptPicturesTest, ALegacyRawJobAsThePrinterDrawsIt)
{
    PrintJobRecord job;
    job.rendererVersion = LegacyRawPrintRenderer::version();
    QStringList numbers;
    // The explicit length of 32 keeps the zero byte from ending the array early, and the literal
    // is split before "Eski" because the E would otherwise be read as part of the hex escape. The
    // payload is decimal text starting 27,64,27; uchar would keep bytes above 127 from turning
    // negative.
    for (const char byte : QByteArray("\x1b@\x1b\x61\x01\x1b!\x08" "KORVANE\n\x1b!\x00" "Eski fis\n\x1dV\x41\x03", 32))
        numbers << QString::number(uchar(byte));
    job.payloadJson = numbers.join(QLatin1Char(','));
    const QString transcript = printE2ePicture(
            LegacyRawPrintRenderer().render(job).bytes(), QStringLiteral("print_receipt_legacy_raw"), 80);
    EXPECT_TRUE(transcript.contains(QStringLiteral("KORVANE"))) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("Eski fis"))) << transcript.toStdString();
}

} // namespace
} // namespace korvane::test
