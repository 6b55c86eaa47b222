#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

#include <stdexcept>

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

inline QByteArray xlsxEntry(zip_t *archive, const char *name)
{
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) != 0)
        return {};
    zip_file_t *file = zip_fopen(archive, name, 0);
    if (!file)
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return bytes;
}

// Column letters of a cell reference ("C12") as a 0-based index.
inline int xlsxColumn(const QString &reference)
{
    int column = 0;
    for (QChar ch : reference) {
        if (!ch.isLetter())
            break;
        column = column * 26 + (ch.toLatin1() - 'A' + 1);
    }
    return column - 1;
}

inline XlsxSheet readXlsxSheet(const QString &path)
{
    int error = 0;
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("not a zip: " + path.toStdString());
    XlsxSheet sheet;

    QXmlStreamReader book(xlsxEntry(archive, "xl/workbook.xml"));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet")) {
            ++sheet.sheetCount;
            sheet.name = book.attributes().value(QLatin1String("name")).toString();
        }
    }

    QStringList shared;
    QXmlStreamReader strings(xlsxEntry(archive, "xl/sharedStrings.xml"));
    while (!strings.atEnd()) {
        strings.readNext();
        if (strings.isStartElement() && strings.name() == QLatin1String("si"))
            shared << QString();
        else if (strings.isStartElement() && strings.name() == QLatin1String("t"))
            shared.last() += strings.readElementText();
    }

    QXmlStreamReader xml(xlsxEntry(archive, "xl/worksheets/sheet1.xml"));
    zip_close(archive);
    int currentRow = -1;
    XlsxCell cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            currentRow = xml.attributes().value(QLatin1String("r")).toInt() - 1;
            while (sheet.rows.size() <= currentRow)
                sheet.rows.append(QList<XlsxCell>());
        } else if (xml.name() == QLatin1String("c")) {
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            cell = { type.isEmpty() ? QStringLiteral("n") : type, {} };
            const int column = xlsxColumn(xml.attributes().value(QLatin1String("r")).toString());
            auto &cells = sheet.rows[currentRow];
            while (cells.size() < column)
                cells.append(XlsxCell { QStringLiteral("blank"), {} });
            cells.append(cell);
        } else if (xml.name() == QLatin1String("f")) {
            sheet.hasFormula = true;
        } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) {
            const QString text = xml.readElementText();
            XlsxCell &last = sheet.rows[currentRow].last();
            last.value = last.type == QLatin1String("s") ? shared.value(text.toInt()) : text;
        }
    }
    return sheet;
}

} // namespace korvane::test
