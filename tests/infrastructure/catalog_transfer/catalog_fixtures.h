#pragma once

#include "infrastructure/catalog_transfer/catalog_data.h"
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "support/test_zip.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QVariant>

#include <ostream>

namespace korvane {

// Readable failures for catalogue rows.
inline void PrintTo(const CatalogRow &row, std::ostream *out)
{
    *out << "{" << row.barcode.toStdString() << " | " << row.name.toStdString() << " | "
         << row.category.toStdString() << " | " << row.brand.toStdString() << " | " << row.price << " | "
         << row.vat << " | " << row.remoteUrl.toStdString() << " | " << row.quantity << "}";
}

inline void PrintTo(const RefusedCatalogRow &row, std::ostream *out)
{
    *out << "{" << row.line << ": " << row.reason.toStdString() << "}";
}

} // namespace korvane

namespace korvane::test {

// A number cell shown through a number format, for `catalogWorkbook`.
inline QVariant formattedNumber(double value, const QString &numberFormat)
{
    return QVariantMap { { QStringLiteral("number"), value }, { QStringLiteral("format"), numberFormat } };
}

// A workbook of one sheet from rows of QVariants: a string is a text cell, a number a number
// cell, a `formattedNumber` a number with its format, an invalid QVariant no cell.
inline QByteArray catalogWorkbook(const QList<QVariantList> &rows, const QString &sheet = QStringLiteral("Sayfa1"))
{
    XlsxWriter writer;
    writer.addSheet(sheet);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &value = rows[r][c];
            if (!value.isValid())
                continue;
            if (value.typeId() == QMetaType::QString)
                writer.writeText(r, c, value.toString());
            else if (value.typeId() == QMetaType::QVariantMap)
                writer.writeNumber(r, c, value.toMap().value("number").toDouble(),
                                   value.toMap().value("format").toString());
            else
                writer.writeNumber(r, c, value.toDouble());
        }
    return writer.finish();
}

// A number cell of a `savedWorkbook`, its value as the file writes it in <v> ("8690000000017",
// "1.2345678901234567E+19") and optionally shown through a number format ("00000000").
inline QVariant savedNumber(const QString &written, const QString &numberFormat = {})
{
    return QVariantMap { { QStringLiteral("v"), written }, { QStringLiteral("format"), numberFormat } };
}

// One sheet of a `savedWorkbook`: rows of cells (a string is a shared text, a `savedNumber` a
// number, an invalid QVariant no cell) and the ranges it merges ("A1:D1").
struct SavedSheet
{
    QString name;
    QList<QVariantList> rows;
    QStringList merges;
};

// A workbook as a spreadsheet program saves one, part by part: shared strings, number cells
// typed t="n" with their styles, custom number formats in styles.xml, a used range, merged
// cells and several sheets. Only our own writer's choices would reach the reader otherwise.
inline QByteArray savedWorkbook(const QList<SavedSheet> &sheets)
{
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QStringList shared;
    QStringList formats; // custom codes, numFmtId 164 on; style i + 1 uses formats[i]
    QList<ZipEntry> entries;
    QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rIdStrings" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    QByteArray types = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
    for (int s = 0; s < sheets.size(); ++s) {
        const SavedSheet &sheet = sheets[s];
        const QByteArray n = QByteArray::number(s + 1);
        workbook += "<sheet name=\"" + escaped(sheet.name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        int width = 1;
        QByteArray data;
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const QByteArray row = QByteArray::number(r + 1);
            data += "<row r=\"" + row + "\">";
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                const QVariant &value = sheet.rows[r][c];
                if (!value.isValid())
                    continue;
                width = std::max(width, c + 1);
                const QByteArray ref = QByteArray(1, char('A' + c)) + row;
                if (value.typeId() == QMetaType::QVariantMap) {
                    const QString format = value.toMap().value("format").toString();
                    int style = 0;
                    if (!format.isEmpty()) {
                        if (!formats.contains(format))
                            formats << format;
                        style = int(formats.indexOf(format)) + 1;
                    }
                    data += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(style) + "\" t=\"n\"><v>"
                            + value.toMap().value("v").toString().toUtf8() + "</v></c>";
                } else {
                    if (!shared.contains(value.toString()))
                        shared << value.toString();
                    data += "<c r=\"" + ref + "\" s=\"0\" t=\"s\"><v>"
                            + QByteArray::number(shared.indexOf(value.toString())) + "</v></c>";
                }
            }
            data += "</row>";
        }
        QByteArray merges;
        for (const QString &range : sheet.merges)
            merges += "<mergeCell ref=\"" + range.toUtf8() + "\"/>";
        if (!merges.isEmpty())
            merges = "<mergeCells count=\"" + QByteArray::number(sheet.merges.size()) + "\">" + merges + "</mergeCells>";
        const QByteArray last = QByteArray(1, char('A' + width - 1)) + QByteArray::number(std::max<qsizetype>(1, sheet.rows.size()));
        entries.append(ZipEntry { "xl/worksheets/sheet" + n + ".xml",
                         R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:)"
                                 + last + "\"/><sheetData>" + data + "</sheetData>" + merges + "</worksheet>" });
    }
    QByteArray strings = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")"
            + QByteArray::number(shared.size()) + "\" uniqueCount=\"" + QByteArray::number(shared.size()) + "\">";
    for (const QString &text : shared)
        strings += "<si><t xml:space=\"preserve\">" + escaped(text) + "</t></si>";
    QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count=")"
            + QByteArray::number(formats.size()) + "\">";
    for (int i = 0; i < formats.size(); ++i)
        styles += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"" + escaped(formats[i]) + "\"/>";
    styles += "</numFmts><cellXfs count=\"" + QByteArray::number(formats.size() + 1)
            + "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (int i = 0; i < formats.size(); ++i)
        styles += "<xf numFmtId=\"" + QByteArray::number(164 + i) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    styles += "</cellXfs></styleSheet>";
    entries.append(ZipEntry { "[Content_Types].xml", types + "</Types>" });
    entries.append(ZipEntry { "_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)" });
    entries.append(ZipEntry { "xl/workbook.xml", workbook + "</sheets></workbook>" });
    entries.append(ZipEntry { "xl/_rels/workbook.xml.rels", rels + "</Relationships>" });
    entries.append(ZipEntry { "xl/styles.xml", styles });
    entries.append(ZipEntry { "xl/sharedStrings.xml", strings + "</sst>" });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.xlsx"));
    writeTestZip(path, entries);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace korvane::test
