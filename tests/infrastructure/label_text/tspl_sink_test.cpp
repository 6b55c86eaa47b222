#include "infrastructure/printing/labels/order_label_text_engine.h"
#include "infrastructure/printing/labels/product_label_text_engine.h"
#include "support/printer_sink_process.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// The sink's decoding of a TSPL document: one picture per printed label and the transcript.
struct SinkPrintout
{
    QList<QImage> labels;
    QStringList transcript;
};

SinkPrintout sinkDecoded(const QByteArray &document)
{
    static QTemporaryDir folder;
    static int count = 0;
    const QString prefix = folder.filePath(u"label-%1"_s.arg(++count));
    QFile input(prefix + u".bin"_s);
    EXPECT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(document);
    input.close();
    QProcess sink;
    sink.start(PrinterSinkProcess::programPath(),
               { u"decode-tspl"_s, input.fileName(), prefix, u"--dpi"_s, u"203"_s });
    EXPECT_TRUE(sink.waitForFinished(60000));
    EXPECT_EQ(sink.exitCode(), 0) << sink.readAllStandardError().toStdString();
    SinkPrintout out;
    for (int i = 1; QFile::exists(u"%1-%2.png"_s.arg(prefix).arg(i)); ++i)
        out.labels.append(QImage(u"%1-%2.png"_s.arg(prefix).arg(i)));
    QFile transcript(prefix + u".txt"_s);
    EXPECT_TRUE(transcript.open(QIODevice::ReadOnly));
    out.transcript = QString::fromUtf8(transcript.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return out;
}

// What zbarimg reads from a picture, one "TYPE:content" per symbol.
QStringList sinkScanned(const QImage &picture, const QString &name)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name + u".png"_s);
    picture.save(path, "PNG");
    QProcess zbar;
    zbar.start(u"zbarimg"_s, { u"--quiet"_s, path });
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool sinkHasInk(const QImage &picture, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(TsplSink, ProductLabelPictureScansBackItsBarcode)
{
    if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    LabelModel label;
    label.productName = u"Süt 1L"_s;
    label.price = 12.5;
    label.barcode = u"8690000000001"_s;
    label.qrData = u"product|8690000000001"_s;
    label.timestamp = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    const SinkPrintout printout
            = sinkDecoded(ProductLabelTextEngine::generateLabelBytes(label, {}));
    ASSERT_EQ(printout.labels.size(), 1);
    const QImage &picture = printout.labels.first();
    EXPECT_EQ(picture.size(), QSize(400, 240));
    EXPECT_TRUE(printout.transcript.contains(u"TEXT 152,12 font 3 x1 y1 \"Sut 1L\""_s))
            << printout.transcript.join(u'|').toStdString();
    EXPECT_TRUE(printout.transcript.contains(u"BAR 16,38 368x2"_s));
    EXPECT_EQ(sinkScanned(picture, u"product"_s), QStringList { u"CODE-128:8690000000001"_s });
    EXPECT_TRUE(sinkHasInk(picture, QRect(152, 12, 96, 24))) << "the name is drawn";
    EXPECT_FALSE(sinkHasInk(picture, QRect(0, 0, 400, 10))) << "nothing above the top margin";
}

TEST(TsplSink, OrderLabelQrScansBackAndEveryPageIsAPicture)
{
    if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    OrderLabelTextInput in;
    in.customerName = u"Ayşe Demir"_s;
    in.orderNo = u"order|5f3c2a|150.0"_s;
    in.paymentStatus = u"Vadeli"_s;
    in.totalAmount = 150;
    in.widthMm = 100;
    in.heightMm = 70;
    in.items.emplace();
    for (int i = 1; i <= 12; ++i)
        in.items->append(Json { { "product_name", u"Ürün %1"_s.arg(i).toStdString() },
                                { "quantity", 1 },
                                { "unit_price", 12.5 } });
    const SinkPrintout printout = sinkDecoded(OrderLabelTextEngine::generateOrderLabelBytes(in));
    ASSERT_GE(printout.labels.size(), 2);
    for (const QImage &page : printout.labels)
        EXPECT_EQ(page.size(), QSize(799, 559));
    EXPECT_EQ(sinkScanned(printout.labels.last(), u"order"_s),
              QStringList { u"QR-Code:order|5f3c2a|150.0"_s });
}

TEST(TsplSink, BitmapZeroBitsAreBlackAndUnknownCommandsAreNamed)
{
    const QByteArray bytes("SIZE 10 mm,5 mm\r\nCLS\r\nBITMAP 0,0,1,2,0,\x0F\xFF\r\nFOO 1\r\n"
                           "PRINT 1,1\r\n");
    const SinkPrintout printout = sinkDecoded(bytes);
    ASSERT_EQ(printout.labels.size(), 1);
    const QImage &picture = printout.labels.first();
    EXPECT_EQ(qGray(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(3, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(4, 0)), 255);
    EXPECT_EQ(qGray(picture.pixel(0, 1)), 255);
    EXPECT_TRUE(printout.transcript.contains(u"[BITMAP 8x2 at 0,0]"_s));
    EXPECT_TRUE(printout.transcript.contains(u"[UNKNOWN] FOO 1"_s));
}

} // namespace
} // namespace korvane::test
