/*
 * Checks reading and writing of xlsx workbooks from both ends. Workbooks made by XlsxWriter are
 * read back through XlsxReader, and small zips put together from hand-written XML show the reader
 * forms the writer tests do not cover. The helpers build one package part each, and writeTestZip
 * packs the parts under the paths their relationships name. Rows are compared as lists of
 * printable words, and refusals by the message of the AppError thrown.
 */
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include "platform/errors/app_error.h"
#include "support/test_support.h"
#include "support/test_zip.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;

namespace {

using Kind = XlsxCell::Kind;

// A cell's kind and text in one printable word, so a row compares as a list of words.
QStringList xlsxWords(const XlsxRow &row)
{
    QStringList out;
    for (const XlsxCell &cell : row) {
        // The prefix keeps kinds apart when their texts are equal: the text 5 becomes t:5 and the
        // number 5 becomes n:5.
        switch (cell.kind) {
        // An empty cell still gives a word, so the list is as long as the row and padding can be
        // compared too.
        case Kind::empty: out << QStringLiteral("-"); break;
        case Kind::text: out << QStringLiteral("t:") + cell.text; break;
        case Kind::number: out << QStringLiteral("n:") + cell.text; break;
        case Kind::boolean: out << QStringLiteral("b:") + cell.text; break;
        case Kind::error: out << QStringLiteral("e:") + cell.text; break;
        }
    }
    return out;
}

// Runs the call and returns the message of the AppError it throws. An empty result stands for no
// AppError, so callers look for a message that is not empty or for a given text. Exceptions of
// other types are not caught here and fail the test.
QString throwMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

// The parts of a small workbook written by hand, so the reader meets what other programs write.
QByteArray xlsxContentTypes()
{
    // Declares no content type for any part, so a workbook packed with this shows that the reader
    // finds its parts through the relationships.
    return R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
}

QByteArray xlsxRootRels(const char *workbook = "xl/workbook.xml")
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")")
            + workbook + R"("/></Relationships>)";
}

// Takes pairs of sheet name and relationship id, in the order the workbook lists them. The names
// go into the XML unescaped, so they must not hold characters such as & or a double quote.
QByteArray xlsxWorkbook(const QList<std::pair<const char *, const char *>> &sheets)
{
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    // sheetId is just the place in the list, counted from 1, and is independent of the
    // relationship id: Veri gets sheetId 1 beside rId7.
    int n = 0;
    for (const auto &[name, id] : sheets)
        out += QByteArray("<sheet name=\"") + name + "\" sheetId=\"" + QByteArray::number(++n)
                + "\" r:id=\"" + id + "\"/>";
    return out + "</sheets></workbook>";
}

// Takes id, type and target for each relationship. The type is the last piece of the address
// alone, such as worksheet or sharedStrings, as the common beginning is added here.
QByteArray xlsxRels(const QList<std::tuple<const char *, const char *, const char *>> &rels)
{
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto &[id, type, target] : rels)
        out += QByteArray("<Relationship Id=\"") + id
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                + type + "\" Target=\"" + target + "\"/>";
    return out + "</Relationships>";
}

// Wraps ready-made row XML into a worksheet. An empty dimension leaves the element out, which
// gives a sheet that declares no size.
QByteArray xlsxSheet(const QByteArray &dimension, const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            + (dimension.isEmpty() ? QByteArray() : "<dimension ref=\"" + dimension + "\"/>")
            + "<sheetData>" + rows + "</sheetData></worksheet>";
}

} // namespace

// Both writer modes give back the same cells: shared strings in the normal mode, inline strings
// in constant-memory mode.
TEST(Xlsx, WrittenWorkbookReadsBackInBothModes)
{
    for (const bool constantMemory : { false, true }) {
        SCOPED_TRACE(constantMemory ? "constant memory" : "normal");
        XlsxWriter writer({ constantMemory });
        writer.addSheet(QStringLiteral("İlk Sayfa"));
        writer.writeText(0, 0, QStringLiteral("Barkod"));
        // Text that looks like a formula has to be stored as text, which is why its formula flag
        // is checked below.
        writer.writeText(0, 1, QStringLiteral("=SUM(A1:A9)"));
        // Column 2 is skipped here and row 1 later on, so the gaps must come back as empty cells.
        writer.writeText(0, 3, QStringLiteral("ÜRÜN"));
        writer.writeNumber(2, 0, 8690000000001.0);
        writer.writeNumber(2, 1, 0.125);
        writer.writeBoolean(2, 2, true);
        writer.addSheet(QStringLiteral("second"));
        writer.writeText(0, 0, QStringLiteral("x"));
        const QByteArray bytes = writer.finish();

        const auto reader = XlsxReader::openBytes(bytes);
        EXPECT_EQ(reader->sheetNames(), (QStringList { "İlk Sayfa", "second" }));
        const QList<XlsxRow> rows = reader->readAll(0);
        // Stops the test here on a wrong count, because the lines below index the rows directly.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(xlsxWords(rows[0]), (QStringList { "t:Barkod", "t:=SUM(A1:A9)", "-", "t:ÜRÜN" }));
        EXPECT_FALSE(rows[0][1].formula);
        // Row 1 was never written, yet it comes back, padded to the four columns that row 0
        // reaches.
        EXPECT_EQ(xlsxWords(rows[1]), (QStringList { "-", "-", "-", "-" }));
        // The 13-digit barcode must come back with its digits written out, not in exponent form.
        EXPECT_EQ(xlsxWords(rows[2]), (QStringList { "n:8690000000001", "n:0.125", "b:TRUE", "-" }));
        EXPECT_DOUBLE_EQ(rows[2][0].number, 8690000000001.0);
        // value(0) gives an empty row if the sheet has none, so a failure shows as a mismatch and
        // not as an index out of range.
        EXPECT_EQ(xlsxWords(reader->readAll(1).value(0)), QStringList { "t:x" });
    }
}

TEST(Xlsx, WriterRefusesMisuse)
{
    XlsxWriter writer({ true });
    // No sheet has been added yet, so there is nowhere to write.
    EXPECT_FALSE(throwMessage([&] { writer.writeText(0, 0, QStringLiteral("a")); }).isEmpty());
    // Excel does not allow square brackets in sheet names. The writer must stay usable after the
    // refusal, as the next lines go on with it.
    EXPECT_FALSE(throwMessage([&] { writer.addSheet(QStringLiteral("a[b]")); }).isEmpty());
    writer.addSheet(QStringLiteral("s"));
    writer.writeText(5, 0, QStringLiteral("later"));
    // A flushed row cannot be written again in constant-memory mode.
    EXPECT_FALSE(throwMessage([&] { writer.writeText(1, 0, QStringLiteral("earlier")); }).isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    writer.finishTo(path);
    // The row keeps its index although nothing was written above it, and the refused writes to
    // rows 0 and 1 have left the writer able to finish.
    EXPECT_EQ(xlsxWords(XlsxReader::openFile(path)->readAll(0).value(5)), QStringList { "t:later" });
    // A finished writer cannot be finished a second time, whichever of the two calls came first.
    EXPECT_FALSE(throwMessage([&] { writer.finish(); }).isEmpty());
}

// What other programs write: sheets listed out of file order, absolute and relative targets,
// rich and phonetic shared strings, inline strings, errors, formulas with results, rows and
// cells without references, a declared width wider than any row.
TEST(Xlsx, ReadsHandWrittenWorkbooks)
{
    // Cells refer to these strings by position: 0 is Barkod, 1 is joined from two runs into "Ürün
    // Adı" without its phonetic part, and 2 keeps its outer blanks.
    const QByteArray shared = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Barkod</t></si><si><r><t>Ürün </t></r><r><t>Adı</t></r><rPh><t>ignored</t></rPh></si><si><t xml:space="preserve"> boşluk </t></si></sst>)";
    // The declared A1:E4 makes every row five cells wide though no row reaches E. Row 2 is left
    // out and must come back empty. The last row has no number and follows row 3, so it is row 4,
    // and its cells take columns A to D in turn. Its last cell carries a style and no value, so it
    // reads as empty.
    const QByteArray first = xlsxSheet("A1:E4",
            R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
            R"(<row r="3"><c r="A3"><v>8.69E+12</v></c><c r="C3" t="inlineStr"><is><t>iç</t></is></c><c r="D3" t="e"><v>#N/A</v></c></row>)"
            R"(<row><c t="str"><f>A1</f><v>Barkod</v></c><c t="b"><v>0</v></c><c t="s"><v>2</v></c><c s="3"/></row>)");
    const QByteArray second = xlsxSheet({}, R"(<row r="1"><c r="B1"><v>5</v></c></row>)");

    for (const bool absolute : { false, true }) {
        SCOPED_TRACE(absolute ? "absolute targets" : "relative targets");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        // The sheet order comes from the workbook part, not from file names: Veri is listed first
        // and rId7 leads it to sheet2.xml, so index 0 must give the content of that file. A
        // relative target starts from the xl folder, an absolute one from the root of the package.
        writeTestZip(path, {
                { "[Content_Types].xml", xlsxContentTypes() },
                { "_rels/.rels", xlsxRootRels(absolute ? "/xl/workbook.xml" : "xl/workbook.xml") },
                { "xl/workbook.xml", xlsxWorkbook({ { "Veri", "rId7" }, { "Diğer", "rId3" } }) },
                { "xl/_rels/workbook.xml.rels",
                  absolute ? xlsxRels({ { "rId3", "worksheet", "/xl/worksheets/sheet1.xml" },
                                        { "rId7", "worksheet", "/xl/worksheets/sheet2.xml" },
                                        { "rId9", "sharedStrings", "/xl/sharedStrings.xml" } })
                           : xlsxRels({ { "rId3", "worksheet", "worksheets/sheet1.xml" },
                                        { "rId7", "worksheet", "worksheets/sheet2.xml" },
                                        { "rId9", "sharedStrings", "sharedStrings.xml" } }) },
                { "xl/sharedStrings.xml", shared },
                { "xl/worksheets/sheet2.xml", first },
                { "xl/worksheets/sheet1.xml", second },
        });
        const auto reader = XlsxReader::openFile(path);
        EXPECT_EQ(reader->sheetNames(), (QStringList { "Veri", "Diğer" }));
        const QList<XlsxRow> rows = reader->readAll(0);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(xlsxWords(rows[0]), (QStringList { "t:Barkod", "t:Ürün Adı", "-", "-", "-" }));
        EXPECT_EQ(xlsxWords(rows[1]), (QStringList { "-", "-", "-", "-", "-" }));
        // The number's text stays as the file spells it, exponent included.
        EXPECT_EQ(xlsxWords(rows[2]), (QStringList { "n:8.69E+12", "-", "t:iç", "e:#N/A", "-" }));
        EXPECT_EQ(xlsxWords(rows[3]), (QStringList { "t:Barkod", "b:FALSE", "t: boşluk ", "-", "-" }));
        // The cell holds both a formula and its stored result: the result becomes the text, and
        // the flag records that a formula produced it.
        EXPECT_TRUE(rows[3][0].formula);
        // Without a declared size the width comes from the cell itself: B1 is the second column,
        // so an empty cell stands before it.
        EXPECT_EQ(xlsxWords(reader->readAll(1).value(0)), (QStringList { "-", "n:5" }));
    }
}

// A sheet without a declared size pads each row to the widest read so far while streaming.
TEST(Xlsx, StreamPadsToTheWidthKnownSoFar)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    // Neither a content type list nor root relationships are packed here, so opening must also
    // work with the workbook at its usual path.
    writeTestZip(path, {
            { "xl/workbook.xml", xlsxWorkbook({ { "S", "rId1" } }) },
            { "xl/_rels/workbook.xml.rels", xlsxRels({ { "rId1", "worksheet", "worksheets/s.xml" } }) },
            { "xl/worksheets/s.xml",
              xlsxSheet({}, R"(<row r="1"><c r="C1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row><row r="3"><c r="E3"><v>3</v></c></row>)") },
    });
    // The test keeps no hold on the reader, so the stream has to go on working without one.
    const auto stream = XlsxReader::openFile(path)->sheet(0);
    QList<int> sizes;
    XlsxRow row;
    while (stream->next(row))
        sizes << static_cast<int>(row.size());
    // C1 makes the first row 3 wide, A2 is padded to that same 3, and E3 widens the third to 5.
    // Rows already handed out stay as they were.
    EXPECT_EQ(sizes, (QList<int> { 3, 3, 5 }));
}

TEST(Xlsx, RefusesWhatIsNotAWorkbook)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Barkod;Ad\n");
    // Closing writes out what QFile still buffers, so the reader meets the whole text.
    file.close();
    const QString noSheets = dir.filePath(QStringLiteral("empty.xlsx"));
    writeTestZip(noSheets, { { "xl/workbook.xml", xlsxWorkbook({}) } });
    const QString missingPart = dir.filePath(QStringLiteral("missing.xlsx"));
    writeTestZip(missingPart, { { "[Content_Types].xml", xlsxContentTypes() } });
    const QString badShared = dir.filePath(QStringLiteral("shared.xlsx"));
    // The cell asks for shared string 4, but the package has no shared strings part.
    writeTestZip(badShared, {
            { "xl/workbook.xml", xlsxWorkbook({ { "S", "rId1" } }) },
            { "xl/_rels/workbook.xml.rels", xlsxRels({ { "rId1", "worksheet", "worksheets/s.xml" } }) },
            { "xl/worksheets/s.xml", xlsxSheet({}, R"(<row r="1"><c r="A1" t="s"><v>4</v></c></row>)") },
    });

    // These messages are compared by their beginning, as details follow the colon. A workbook
    // without sheets has a fixed message of its own and is compared whole.
    EXPECT_TRUE(throwMessage([&] { XlsxReader::openFile(text); }).startsWith("Excel dosyası açılamadı: "));
    // The bytes start with the signature of a zip entry, so looking at the first bytes alone would
    // not be enough to refuse them.
    EXPECT_TRUE(throwMessage([&] { XlsxReader::openBytes("PK\x03\x04 broken"); }).startsWith("Excel dosyası açılamadı: "));
    EXPECT_EQ(throwMessage([&] { XlsxReader::openFile(noSheets); }), "Excel dosyasında sayfa bulunamadı.");
    EXPECT_TRUE(throwMessage([&] { XlsxReader::openFile(missingPart); }).startsWith("Excel dosyası açılamadı: "));
    EXPECT_TRUE(throwMessage([&] { XlsxReader::openFile(badShared)->readAll(0); }).startsWith("Excel dosyası açılamadı: "));
}

TEST(Xlsx, CellReferences)
{
    // Both results count from zero, and a missing part gives -1: "12" has no letters but is row
    // 11. Letters work as base-26 digits from A = 1, so AA is 26 + 1 - 1 = 26 and XFD is 24*676 +
    // 6*26 + 4 - 1 = 16383, the last column Excel has. Dollar signs are skipped.
    const QList<std::tuple<const char *, int, int>> cases {
        { "A1", 0, 0 }, { "Z9", 25, 8 }, { "AA10", 26, 9 }, { "$C$12", 2, 11 }, { "XFD1048576", 16383, 1048575 },
        { "12", -1, 11 }, { "", -1, -1 },
    };
    for (const auto &[reference, column, row] : cases) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(xlsxColumnOf(QString::fromLatin1(reference)), column);
        EXPECT_EQ(xlsxRowOf(QString::fromLatin1(reference)), row);
    }
}
