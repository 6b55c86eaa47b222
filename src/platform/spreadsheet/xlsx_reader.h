#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvane {

// One cell as the workbook states it.
struct XlsxCell
{
    enum class Kind { empty, text, number, boolean, error };
    Kind kind = Kind::empty;
    // The text; a number as written in the file ("0.125", "8.69E+12"); "TRUE"/"FALSE";
    // an error's code ("#N/A").
    QString text;
    // A number's value; 1 or 0 for a boolean.
    double number = 0.0;
    // The type the file gives the cell ("s", "inlineStr", "str", "n", "b", "e", "d"), "n" when
    // it gives none, empty for a cell the file leaves out.
    QString type;
    // The cell holds a formula (its value is the result the writer stored).
    bool formula = false;
    // How the cell's number format shows a number: as a percentage (0.2 shown as 20 %) or as a
    // date or time (a day count since 1899-12-30); plain for any other format.
    enum class Format { plain, percent, date };
    Format format = Format::plain;
    // The digits the number format shows a whole number with at least, padding it with leading
    // zeros ("00000000" shows 1234567 as 01234567); 0 when it asks for no padding.
    int minimumDigits = 0;

    bool isEmpty() const { return kind == Kind::empty; }
};
using XlsxRow = QList<XlsxCell>;

class XlsxArchive;

// What a cell style's number format does to the number cells that use it.
struct XlsxNumberFormat
{
    XlsxCell::Format format = XlsxCell::Format::plain;
    int minimumDigits = 0;
};

// The rows of one sheet, read one at a time: the sheet's XML is never held whole. Rows the file
// leaves out come back as empty rows, so a row's place in the stream is its row in the sheet;
// every row is padded with empty cells to the sheet's width (the width the sheet declares, or
// the widest row read so far when that is wider or none is declared).
class XlsxSheetStream
{
public:
    ~XlsxSheetStream();
    XlsxSheetStream(const XlsxSheetStream &) = delete;
    XlsxSheetStream &operator=(const XlsxSheetStream &) = delete;

    // The next row into `row`; false after the last one. Throws AppError on a damaged sheet.
    bool next(XlsxRow &row);
    // The sheet's width as known now (see above).
    int width() const;
    // The number of rows the sheet declares (its used range), 0 when it declares none.
    int declaredRows() const;

private:
    friend class XlsxReader;
    struct State;
    explicit XlsxSheetStream(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Reads workbooks: the sheets in the workbook's own order, found through its relationships
// (relative and absolute "/xl/..." targets alike), shared and inline strings, numbers,
// booleans and errors, and whether a cell's number format shows a percentage or a date or pads
// whole numbers with zeros. A workbook is read from a file one part at a time, or from bytes.
//
// Opening throws AppError "Excel dosyası açılamadı: <reason>" for a file that is not a
// workbook, and "Excel dosyasında sayfa bulunamadı." for one without sheets.
class XlsxReader
{
public:
    static std::unique_ptr<XlsxReader> openFile(const QString &path);
    static std::unique_ptr<XlsxReader> openBytes(QByteArray bytes);
    ~XlsxReader();

    QStringList sheetNames() const;
    // A stream over sheet `index` (0-based, in the workbook's order). Shared strings are read
    // once, on the first call.
    std::unique_ptr<XlsxSheetStream> sheet(int index) const;
    // Every row of sheet `index`, for small sheets.
    QList<XlsxRow> readAll(int index) const;

private:
    explicit XlsxReader(std::shared_ptr<XlsxArchive> archive);
    void load();
    std::shared_ptr<XlsxArchive> m_archive;
    QStringList m_names;
    QStringList m_parts;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    mutable std::shared_ptr<const QStringList> m_shared;
    mutable std::shared_ptr<const QList<XlsxNumberFormat>> m_formats;
};

// The 0-based column of a cell reference ("C12" → 2), -1 when it has no column letters.
int xlsxColumnOf(QStringView reference);
// The 0-based row of a cell reference ("C12" → 11), -1 when it has no row digits.
int xlsxRowOf(QStringView reference);

} // namespace korvane
