/*
 * Prints product labels in a range of sizes, resolutions and codes, and checks that a scanner
 * reads back the id that went in. Both label generators follow one path: a label is generated with
 * a notes list, decoded into a picture by the printer sink and handed to expectScansOrSaysSo,
 * which expects either a matching scan or a note that the id was printed as text. These tests need
 * zbarimg and are skipped without it, while the barcode planning test at the end works on numbers
 * alone and runs regardless.
 */
#include "infrastructure/label_canvas/canvas_label_pages.h"
#include "infrastructure/printing/labels/canvas_label_engine.h"
#include "infrastructure/printing/labels/canvas_shelf_label.h"
#include "infrastructure/printing/labels/label_barcode.h"
#include "infrastructure/printing/labels/product_label_text_engine.h"
#include "support/await_task.h"
#include "tspl_decoder.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace Qt::StringLiterals;

// What zbarimg reads from a printed label, the data of each symbol; UPC-A is reported as such
// rather than as a thirteen-digit EAN with a leading zero.
QStringList scannedData(const QImage &label, const QString &name)
{
    // --raw drops the "TYPE:" prefix, so the result can be compared with the id directly.
    return test::scanWithZbar(label, name, { u"--raw"_s, u"-Supca.enable"_s });
}

struct LabelSize
{
    int widthMm;
    int heightMm;
};

// The label sizes shops print on, the narrowest first.
constexpr LabelSize kSizes[] = { { 40, 30 }, { 50, 30 }, { 58, 40 }, { 80, 50 }, { 100, 70 } };
constexpr int kDpis[] = { 203, 300 };

struct IdCase
{
    const char *kind;
    const char *id;
    // A retail code prints as a barcode that scans on every label of 50 mm or more.
    bool retail;
};

// The check digits decide the kind. For 8690504012344 the weighted sum of the first twelve digits
// is 66, so the last digit has to be 4; for 8690000000013 the sum is 38, which calls for 2, and
// the code is no valid EAN-13.
const IdCase kIds[] = {
    { "EAN-8", "96385074", true },
    { "EAN-13", "8690504012344", true },
    { "UPC-A", "036000291452", true },
    { "13 digits, wrong check digit", "8690000000013", false },
    { "short code", "A-12", false },
    { "code of 15", "KRV-2026-000123", false },
    { "longest code the label takes (20)", "ABCDEFGHIJ-123456789", false },
};

LabelModel productLabel(const QString &id)
{
    LabelModel label;
    label.productName = u"Tam Yağlı Süt 1L"_s;
    label.price = 1234.5;
    label.barcode = id;
    label.qrData = u"product|"_s + id;
    label.timestamp = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    label.shelfCode = u"A-12"_s;
    label.businessName = u"Yıldız Market"_s;
    return label;
}

class LabelBarcodeScanTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_family = test::awaitTask(TsplCanvasLabelEngine::ensureFontLoaded());
    }
    // Runs before each test of the fixture, and the skip ends that test before its body.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
            GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    }

    // Every printed code reads back as the id, or the label said it printed the id as text;
    // a retail code on a label of 50 mm or more always scans.
    void expectScansOrSaysSo(const QByteArray &tspl, int dpi, const LabelSize &size,
                             const IdCase &id, const QStringList &notes, const QString &name)
    {
        const sink::TsplPrintout printout = sink::decodeTspl(tspl, dpi);
        ASSERT_EQ(printout.labels.size(), 1) << printout.transcriptText().toStdString();
        const QStringList read = scannedData(printout.labels.first(), name);
        if (notes.isEmpty()) {
            EXPECT_EQ(read, QStringList { QString::fromLatin1(id.id) })
                    << printout.transcriptText().toStdString();
        } else {
            EXPECT_EQ(read, QStringList());
            EXPECT_EQ(notes.size(), 1);
            EXPECT_TRUE(notes.first().contains(QString::fromLatin1(id.id))) << notes.first().toStdString();
        }
        if (id.retail && size.widthMm >= 50) {
            EXPECT_EQ(notes, QStringList());
        }
    }

    static std::optional<QString> s_family;
};

std::optional<QString> LabelBarcodeScanTest::s_family;

TEST_F(LabelBarcodeScanTest, EveryShelfLabelCodeScansAsItsIdOrIsPrintedAsText)
{
    for (const LabelSize &size : kSizes)
        for (const int dpi : kDpis)
            for (const IdCase &id : kIds) {
                const QString name = u"shelf_%1x%2_%3dpi_%4"_s.arg(size.widthMm)
                                             .arg(size.heightMm)
                                             .arg(dpi)
                                             .arg(QString::fromLatin1(id.id));
                SCOPED_TRACE(name.toStdString() + " " + id.kind);
                // A fresh list for every label, since a note left over from the previous id would
                // make a scannable code look as if it had been printed as text.
                QStringList notes;
                CanvasShelfLabelRequest request;
                request.label = productLabel(QString::fromLatin1(id.id));
                request.widthMm = size.widthMm;
                request.heightMm = size.heightMm;
                request.dpi = dpi;
                request.fontFamily = s_family;
                request.notes = &notes;
                expectScansOrSaysSo(generateShelfLabelBytes(request), dpi, size, id, notes, name);
            }
}

TEST_F(LabelBarcodeScanTest, EveryTextEngineLabelCodeScansAsItsIdOrIsPrintedAsText)
{
    for (const LabelSize &size : kSizes)
        for (const int dpi : kDpis)
            for (const IdCase &id : kIds) {
                const QString name = u"product_%1x%2_%3dpi_%4"_s.arg(size.widthMm)
                                             .arg(size.heightMm)
                                             .arg(dpi)
                                             .arg(QString::fromLatin1(id.id));
                SCOPED_TRACE(name.toStdString() + " " + id.kind);
                QStringList notes;
                ProductLabelTextOptions options;
                options.widthMm = size.widthMm;
                options.heightMm = size.heightMm;
                options.dpi = dpi;
                options.logoBytes = QByteArray();
                options.notes = &notes;
                const QByteArray tspl = ProductLabelTextEngine::generateLabelBytes(
                        productLabel(QString::fromLatin1(id.id)), options);
                expectScansOrSaysSo(tspl, dpi, size, id, notes, name);
                if (!notes.isEmpty()) {
                    // The quotes around the id make this match a whole TSPL text argument. The id
                    // inside the QR data would not match, as it follows "product|" and not a
                    // quote.
                    EXPECT_TRUE(tspl.contains(QByteArray(QByteArray("\"") + id.id + '"')))
                            << "the id is printed as text";
                }
            }
}

TEST(LabelBarcodePlanTest, SymbologyAndWholeDotModules)
{
    EXPECT_EQ(labelSymbologyFor(u"8690504012344"_s), LabelSymbology::ean13);
    EXPECT_EQ(labelSymbologyFor(u"96385074"_s), LabelSymbology::ean8);
    EXPECT_EQ(labelSymbologyFor(u"036000291452"_s), LabelSymbology::upcA);
    EXPECT_EQ(labelSymbologyFor(u"8690504012345"_s), LabelSymbology::code128);
    EXPECT_EQ(labelSymbologyFor(u"86900011"_s), LabelSymbology::code128);
    // The minimum keeps a module near a quarter of a millimetre: 2 dots at 203 dpi are 0.250 mm
    // and 3 dots at 300 dpi are 0.254 mm. A resolution of 0 gets the two-dot minimum.
    EXPECT_EQ(labelMinimumModuleDots(203), 2);
    EXPECT_EQ(labelMinimumModuleDots(300), 3);
    EXPECT_EQ(labelMinimumModuleDots(0), 2);

    // EAN-13: 95 modules with 11 and 7 of quiet zone, at two dots 226.
    const auto ean = planLabelBarcode(u"8690504012344"_s, 203, 226);
    ASSERT_TRUE(ean);
    // The plan's data leaves out the thirteenth digit, the check digit 4.
    EXPECT_EQ(ean->data, u"869050401234"_s);
    EXPECT_EQ(ean->moduleDots, 2);
    // widthDots covers the bars alone, 95 x 2 = 190, while totalDots() adds the quiet zones, 18 x
    // 2 = 36. The room is compared with the total, so 225 dots are one too few.
    EXPECT_EQ(ean->widthDots, 190);
    EXPECT_EQ(ean->totalDots(), 226);
    EXPECT_FALSE(planLabelBarcode(u"8690504012344"_s, 203, 225));
    // Bars must begin on whole dots and, with two-dot modules, have even widths; a fractional edge
    // would be rounded in print and change the bar's width.
    for (const QRectF &bar : labelBarcodeBars(*ean, 30)) {
        EXPECT_EQ(bar.left(), std::round(bar.left()));
        EXPECT_EQ(int(bar.width()) % 2, 0);
    }
    // A wider room takes a wider module up to the one asked for, never a fraction of a dot.
    const auto wide = planLabelBarcode(u"8690504012344"_s, 203, 1000, 3);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->moduleDots, 3);
    // Fails on the characters and not on the room: Code 128 cannot carry the euro sign.
    EXPECT_FALSE(planLabelBarcode(u"Ä€"_s, 203, 1000));
}

} // namespace
} // namespace korvane
