#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane {

// One address-book entry: the name is never empty ("İsimsiz" stands in), the phone never empty
// and free of white space, the e-mail possibly empty.
struct ParsedContact
{
    QString name;
    QString phone;
    QString email;

    // The map form {"name", "phone", "email"} the import screen hands around.
    Json toMap() const;
    bool operator==(const ParsedContact &) const = default;
};

// Reads the contacts of an address-book export: a workbook, a CSV text or a vCard text. Columns
// are guessed from the header row; entries without a phone are dropped; duplicates stay, in
// file order. Never asks anything.
class ContactFileParser
{
public:
    // What the contact screen reads from a picked file: the parser its extension (any case)
    // names. Throws AppError for an extension it does not read and for a CSV header naming
    // only one of the name and phone columns.
    static QList<ParsedContact> parseFile(const QString &fileName, const QByteArray &bytes);
    // Every sheet in order. A file that is not a workbook, or a damaged one, ends the parse with
    // a debug log line; what was read until then is returned.
    static QList<ParsedContact> parseExcel(const QByteArray &bytes);
    // ";" separates when the first line has one, else ",". There is no quoting: double quotes
    // are dropped from the fields. Throws AppError when the header names only one of the name
    // and phone columns and a data line reaches it.
    static QList<ParsedContact> parseCsv(const QString &text);
    // FN (or N), the last TEL and the last EMAIL of every card. Never throws.
    static QList<ParsedContact> parseVcf(const QString &text);
};

} // namespace korvane
