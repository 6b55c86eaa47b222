#pragma once

#include "platform/spreadsheet/xlsx_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::test {

// The one sheet of a written workbook, read back from its zip: its name and its rows of cells
// with their types as the file states them.
struct XlsxCell
{
    QString type; // "s" shared text, "inlineStr", "str", "n" number (also when the file says none)
    QString value; // the text, or the number as written
    bool isText() const { return type == QLatin1String("s") || type == QLatin1String("inlineStr"); }
    bool operator==(const XlsxCell &) const = default;
};

struct XlsxSheet
{
    QString name;
    QList<QList<XlsxCell>> rows; // a row without cells is blank; cells fill from column A
    int sheetCount = 0;
    bool hasFormula = false;

    QStringList texts(int row) const
    {
        QStringList out;
        for (const XlsxCell &cell : rows.value(row))
            out << cell.value;
        return out;
    }
};

// Read through the program's own workbook reader, so the tests see what every other reader of
// these files sees; only the types and the layout are put the way the assertions compare them.
inline XlsxSheet readXlsxSheet(const QString &path)
{
    const auto reader = korvane::XlsxReader::openFile(path);
    XlsxSheet sheet;
    sheet.sheetCount = static_cast<int>(reader->sheetNames().size());
    sheet.name = reader->sheetNames().value(0);
    for (const korvane::XlsxRow &cells : reader->readAll(0)) {
        qsizetype used = cells.size();
        while (used > 0 && cells[used - 1].isEmpty())
            --used;
        QList<XlsxCell> row;
        for (qsizetype c = 0; c < used; ++c) {
            const korvane::XlsxCell &cell = cells[c];
            sheet.hasFormula = sheet.hasFormula || cell.formula;
            row.append(cell.isEmpty() ? XlsxCell { QStringLiteral("blank"), {} }
                                      : XlsxCell { cell.type, cell.text });
        }
        sheet.rows.append(row);
    }
    // Trailing blank rows are not part of what the writer wrote.
    while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty())
        sheet.rows.removeLast();
    return sheet;
}

} // namespace korvane::test
