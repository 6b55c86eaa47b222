#pragma once

#include "platform/spreadsheet/xlsx_writer.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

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

} // namespace korvane::test
